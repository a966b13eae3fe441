// What the download tests share: the forecast partner on a loopback server through the handset's
// host table, answers in the partner's format, a window that collects the posted messages, and
// readers of the cache.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/reg_helper.h"
#include "base/weather_settings.h"
#include "handset/host/phone.h"
#include "handset/testing/http_server.h"
#include "tabs/weather/weather_cache.h"

namespace weather_test {

inline constexpr wchar_t kPartnerHost[] = L"forecast.partner.test";
inline constexpr char kAccessCode[] = "Qm7vXe4L";

// Points the partner host at the server and sets the access code; `scheme` goes before the host
// in the setting ("" for none).
inline void UsePartner(const hs::testing::HttpTestServer& server, const wchar_t* scheme = L"") {
    CRegHelper hosts;
    ASSERT_TRUE(hosts.Open(HKEY_LOCAL_MACHINE, L"Software\\Handset\\Hosts"));
    wchar_t address[64];
    swprintf(address, 64, L"127.0.0.1:%u", unsigned(server.Port()));
    ASSERT_TRUE(hosts.SetString(kPartnerHost, address));
    CRegHelper settings;
    ASSERT_TRUE(settings.Open(HKEY_LOCAL_MACHINE, WeatherSettings::kKey));
    std::wstring host = std::wstring(scheme) + kPartnerHost;
    ASSERT_TRUE(settings.SetString(L"PartnerHost", host.c_str()));
    ASSERT_TRUE(settings.SetString(L"AccessCode", L"Qm7vXe4L"));
}

inline void SetSetting(const wchar_t* name, DWORD value) {
    CRegHelper key;
    ASSERT_TRUE(key.Open(HKEY_LOCAL_MACHINE, WeatherSettings::kKey));
    ASSERT_TRUE(key.SetDWORD(name, value));
}

// A day of an answer: number, name, icon, high, low.
struct AnswerDay {
    int number;
    std::string name, icon, high, low;
};

struct Answer {
    std::string temp = "50";
    std::string icon = "12";
    std::string place = "Stockholm, Sweden";
    std::vector<AnswerDay> days = {{1, "Monday", "1", "60", "40"},
                                   {2, "Tuesday", "2", "61", "41"},
                                   {3, "Wednesday", "3", "62", "42"},
                                   {4, "Thursday", "4", "63", "43"},
                                   {5, "Friday", "5", "64", "44"}};
    std::string header = "<?xml version=\"1.0\" encoding=\"latin1\" ?>";
    bool end = true;
    std::string padding;  // a comment that makes the answer longer

    std::string Text() const {
        std::string text = header + "\n<weather>";
        text += "<local><location name=\"" + place + "\" /></local>";
        text += "<current><temp f=\"" + temp + "\"/><condition icon=\"" + icon + "\"/></current><forecast>";
        for (const AnswerDay& d : days) {
            text += "<day number=\"" + std::to_string(d.number) + "\"><name>" + d.name +
                    "</name><condition icon=\"" + d.icon + "\"/><high f=\"" + d.high + "\"/><low f=\"" +
                    d.low + "\"/></day>";
        }
        text += "</forecast>";
        if (!padding.empty()) text += "<!--" + padding + "-->";
        if (end) text += "</weather>";
        return text + "\n";
    }
};

inline hs::testing::HttpReply Reply(const Answer& answer) {
    hs::testing::HttpReply reply;
    reply.body = answer.Text();
    reply.headers = {{"Content-Type", "text/xml"}};
    return reply;
}

// The value of `key` in a request target's query ("" when absent).
inline std::string QueryValue(const std::string& target, const std::string& key) {
    size_t at = target.find("?");
    while (at != std::string::npos) {
        size_t start = at + 1;
        size_t end = target.find('&', start);
        std::string pair = target.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (pair.compare(0, key.size() + 1, key + "=") == 0) return pair.substr(key.size() + 1);
        at = end;
    }
    return "";
}

inline std::wstring ReadText(const wchar_t* path, const wchar_t* name) {
    CRegHelper key;
    CStr text;
    if (!key.Open(HKEY_LOCAL_MACHINE, path) || !key.QueryCStr(name, text)) return L"<missing>";
    return text.IsNull() ? L"" : text.GetBuffer();
}

inline DWORD Status(const wchar_t* path) {
    DWORD status = 99;
    weather::ReadStatus(path, &status);
    return status;
}

inline void SetDataLink(bool up) {
    ASSERT_TRUE(hs::phone::SetDataLink(hs::phone::DataLink::WiFi, up));
}

// A window of the test thread that keeps the messages posted to it.
class MessageSink {
public:
    MessageSink() {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = L"WeatherTestSink";
        RegisterClassW(&wc);
        window_ =
            CreateWindowExW(0, L"WeatherTestSink", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    }
    ~MessageSink() { DestroyWindow(window_); }
    HWND Window() const { return window_; }

    // The posted messages `message` now in the queue: their wParam and lParam.
    std::vector<std::pair<WPARAM, LPARAM>> Take(UINT message) {
        std::vector<std::pair<WPARAM, LPARAM>> seen;
        MSG msg;
        while (PeekMessageW(&msg, window_, message, message, PM_REMOVE))
            seen.push_back({msg.wParam, msg.lParam});
        return seen;
    }
    // Waits for one message `message` (true) or `timeoutMs` (false).
    bool WaitFor(UINT message, MSG* out, DWORD timeoutMs = 20000) {
        DWORD start = GetTickCount();
        for (;;) {
            if (PeekMessageW(out, window_, message, message, PM_REMOVE)) return true;
            DWORD waited = GetTickCount() - start;
            if (waited >= timeoutMs) return false;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, timeoutMs - waited, QS_POSTMESSAGE);
        }
    }

private:
    HWND window_ = nullptr;
};

}  // namespace weather_test
