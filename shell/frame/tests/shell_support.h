// What the frame's tests share: waiting for a line of the debug log or of a stand-in's log, a
// registry value, and the shell run on a thread of the test with the test widgets as its tabs.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "base/reg_helper.h"
#include "frame/frame_control.h"
#include "frame/main_window.h"
#include "handset/host/debuglog.h"
#include "log_watch.h"
#include "handset/host/root.h"
#include "handset/host/text.h"
#include "test_widget.h"

namespace frame_test {

constexpr int kWaitMs = 20000;
constexpr wchar_t kShellKey[] = L"\\SOFTWARE\\Qor\\Pelara2D";

using LogWatch = shell_test::LogWatch;

inline DWORD ShellValue(const wchar_t* name, DWORD fallback = 0xFFFFFFFF) {
    DWORD value = fallback;
    CRegHelper reg;
    if (reg.Open(HKEY_LOCAL_MACHINE, kShellKey)) reg.QueryDWORD(name, &value);
    return value;
}

inline void SetShellValue(const wchar_t* name, DWORD value) {
    CRegHelper reg;
    ASSERT_TRUE(reg.Open(HKEY_LOCAL_MACHINE, kShellKey));
    ASSERT_TRUE(reg.SetDWORD(name, value));
}

// Waits (on the key's change notification) until the value reads as expected.
inline bool WaitForShellValue(const wchar_t* name, DWORD expected, int timeoutMs = kWaitMs) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Qor\\Pelara2D", 0, 0, &key) != ERROR_SUCCESS)
        return false;
    HANDLE change = CeFindFirstRegChange(key, FALSE, REG_NOTIFY_CHANGE_LAST_SET);
    DWORD start = GetTickCount();
    bool matched = false;
    while (!(matched = ShellValue(name) == expected)) {
        int left = timeoutMs - int(GetTickCount() - start);
        if (left <= 0 || WaitForSingleObject(change, DWORD(left)) != WAIT_OBJECT_0) break;
        CeFindNextRegChange(change);
    }
    CeFindCloseRegChange(change);
    RegCloseKey(key);
    return matched || ShellValue(name) == expected;
}

// A stand-in's log, <root>/standins/<name>.log, and a wait for one of its lines.
inline std::string StandInLog(const std::string& name) {
    std::ifstream in(hs::RootPath("standins/" + name + ".log"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool WaitForStandIn(const std::string& name, const std::string& line, int timeoutMs = kWaitMs) {
    std::wstring event = L"StandIn." + hs::FromUtf8(name) + L".Recorded";
    HANDLE recorded = CreateEventW(nullptr, FALSE, FALSE, event.c_str());
    DWORD start = GetTickCount();
    bool found = false;
    while (!(found = StandInLog(name).find(line) != std::string::npos)) {
        int left = timeoutMs - int(GetTickCount() - start);
        if (left <= 0 || WaitForSingleObject(recorded, DWORD(left)) != WAIT_OBJECT_0) break;
    }
    CloseHandle(recorded);
    return found || StandInLog(name).find(line) != std::string::npos;
}

// The shell on a thread of the test, with test widgets for the tabs that the registry enables.
class ShellTest : public ::testing::Test {
protected:
    // Exactly these tabs of the layout file are on, whatever the default image turns on.
    void EnableTabs(std::initializer_list<const wchar_t*> tabs) {
        for (const wchar_t* tab : {L"Home", L"People", L"Messaging", L"Email", L"Weather", L"Music", L"Photo",
                                   L"Internet", L"Settings"})
            SetShellValue(tab, 0);
        for (const wchar_t* tab : tabs) SetShellValue(tab, 1);
    }
    // The tabs' widgets come from the rows that registerWidgets puts in the factory.
    void StartShell(void (*registerWidgets)() = RegisterTestWidgets) {
        registerWidgets();
        shell_ = std::thread(
            [this] { exitCode_ = ShellMain(GetModuleHandleW(nullptr), nullptr, nullptr, SW_SHOW); });
        // The first tab is activated once the frame's watches run.
        ASSERT_TRUE(log_.Wait(" OnActivate")) << "the first tab came up";
        window_ = FindWindowW(kShellWindowClass, nullptr);
        ASSERT_NE(nullptr, window_);
        // The profile program it starts is up, so the shell's close reaches its window.
        ASSERT_TRUE(WaitForStandIn("Qor_HPrf", "start"));
    }
    // Waits for the loader to have gone through every tab.
    void WaitForLoader() { ASSERT_TRUE(WaitForShellValue(L"Exist", 1)); }
    int CloseGuarded() {
        LRESULT answer = SendMessageW(window_, WM_CLOSE, kPluginCloseWParam, kPluginCloseLParam);
        Join();
        return int(answer);
    }
    void Join() {
        if (shell_.joinable()) shell_.join();
    }
    void TearDown() override {
        if (shell_.joinable() && IsWindow(window_))
            PostMessageW(window_, WM_CLOSE, kPluginCloseWParam, kPluginCloseLParam);
        Join();
        // Programs the test had started end with it.
        const struct {
            const wchar_t* windowClass;
            const char* log;
        } programs[] = {{L"PhoneCanvasWorkerCls", "cprog"},
                        {L"HHTaskBar", "HHTaskBar"},
                        {L"QorPhotoPicker", "QorPhotoPicker"},
                        {L"Qor_Dlgwx", "Qor_HDlg"},
                        {L"HOME_PROF", "Qor_HPrf"}};
        for (const auto& program : programs) {
            if (HWND window = FindWindowW(program.windowClass, nullptr)) {
                PostMessageW(window, WM_CLOSE, 0, 0);
                EXPECT_TRUE(WaitForStandIn(program.log, "close"));
            }
        }
        TestWidgetPlan::Get() = TestWidgetPlan();
        CallLog::Get().Clear();
    }

    LogWatch log_;
    std::thread shell_;
    int exitCode_ = -1;
    HWND window_ = nullptr;
};

}  // namespace frame_test
