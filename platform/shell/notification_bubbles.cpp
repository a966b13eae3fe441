// The notification bubbles of the handset: each shown bubble is a window over the screen, drawn by
// the showing process's bubble thread (bubble_window.h), and a key below HKLM
// "Software\Handset\Bubbles", where every process (the tool among them) finds it; a press posts the
// button's command to the sink window and closes the bubble.
#include <windows.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "bubble_window.h"
#include "handset/host/bubbles.h"
#include "handset/host/html_text.h"
#include "handset/host/power.h"
#include "handset/notification_bubbles.h"

namespace {

// Records each notification in the registry and pairs it with a window, so that a process other
// than the one that added it can list, press or remove it. SHNotificationAdd writes the values,
// shows the window and stores its handle last; ShownBubbles reads the values back, and PressBubble
// works from that list. The key path is the bubble's shared identity, so writers and readers must
// agree on its form and on the text form of the values. After a key is completed or deleted,
// SignalBubblesChanged announces the change.
constexpr wchar_t kBubblesKey[] = L"Software\\Handset\\Bubbles";

// The longest path is 74 characters: 24 for the base key, a backslash, 38 for the braced class
// identifier, the # and up to ten digits, so 96 is enough with the terminator. PressBubble builds
// the same path from its parts, so a change of format must be made there too.
std::wstring BubbleKey(const CLSID& clsid, DWORD id) {
    wchar_t name[96];
    swprintf(name, 96, L"%ls\\{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}#%u", kBubblesKey,
             unsigned(clsid.Data1), unsigned(clsid.Data2), unsigned(clsid.Data3), clsid.Data4[0],
             clsid.Data4[1], clsid.Data4[2], clsid.Data4[3], clsid.Data4[4], clsid.Data4[5], clsid.Data4[6],
             clsid.Data4[7], unsigned(id));
    return name;
}

bool SetText(HKEY key, const wchar_t* name, const std::wstring& text) {
    // The size is in bytes and takes in the terminating null, as REG_SZ data should: the text "7"
    // is stored as two characters.
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          DWORD((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

using hs::shell::SignalBubblesChanged;

// The handle is stored as decimal text. The buffer starts zeroed and the query may not fill its
// last character, so the text is terminated whatever was stored. A missing value gives null, which
// IsWindow then rejects.
HWND WindowOf(HKEY key) {
    wchar_t text[32] = {};
    DWORD size = sizeof text - sizeof(wchar_t), type = 0;
    if (RegQueryValueExW(key, L"Window", nullptr, &type, reinterpret_cast<BYTE*>(text), &size) !=
        ERROR_SUCCESS)
        return nullptr;
    return reinterpret_cast<HWND>(uintptr_t(wcstoull(text, nullptr, 10)));
}

}  // namespace

extern "C" HRESULT SHNotificationAdd(SHNOTIFICATIONDATA* data) {
    if (data == nullptr || data->cbStruct != sizeof *data || data->pszHTML == nullptr ||
        wcslen(data->pszHTML) > 4095 || (data->pszTitle && wcslen(data->pszTitle) > 255))
        return E_INVALIDARG;
    const std::wstring path = BubbleKey(data->clsid, data->dwID);
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, 0, nullptr, &key, &disposition) !=
        ERROR_SUCCESS)
        return E_FAIL;
    // One shown bubble per class and identifier; a key whose window went with its process is stale.
    if (disposition != REG_CREATED_NEW_KEY && IsWindow(WindowOf(key))) {
        RegCloseKey(key);
        return E_INVALIDARG;
    }
    std::wstring title = data->pszTitle ? data->pszTitle : L"";
    if (data->grfFlags & SHNF_TITLETIME) {
        SYSTEMTIME now{};
        GetLocalTime(&now);
        wchar_t time[16];
        // At five past nine this adds " 09:05", and both the key and the window get the longer
        // title.
        swprintf(time, 16, L" %02u:%02u", unsigned(now.wHour), unsigned(now.wMinute));
        title += time;
    }
    hs::shell::BubbleLook look;
    look.id = data->dwID;
    look.keyPath = path;
    look.title = title;
    look.body = hs::htmldoc::ShownText(data->pszHTML);
    look.sink = data->hwndSink;
    look.icon = data->hicon;
    std::wstring buttons;
    for (const SOFTKEYNOTIFY& button : data->rgskn) {
        if (button.pszTitle == nullptr) continue;
        if (!buttons.empty()) buttons += L"\t";
        // "Open" with command 5 and "Later" with 6 are stored as Open=5, a tab, then Later=6.
        // ShownBubbles splits the text by the same two characters.
        buttons += std::wstring(button.pszTitle) + L"=" + std::to_wstring(unsigned(button.skc.wpCmd));
        look.buttons.emplace_back(button.pszTitle, DWORD(button.skc.wpCmd));
    }
    const unsigned long long sink = reinterpret_cast<uintptr_t>(data->hwndSink);
    // The window is shown only once these values are stored, since it is handed the key's path.
    bool ok = SetText(key, L"Title", title) && SetText(key, L"Body", look.body) &&
              SetText(key, L"Buttons", buttons) && SetText(key, L"Sink", std::to_wstring(sink)) &&
              SetText(key, L"Id", std::to_wstring(unsigned(data->dwID)));
    HWND window = ok ? hs::shell::ShowBubbleWindow(look) : nullptr;
    ok = window && SetText(key, L"Window", std::to_wstring(reinterpret_cast<uintptr_t>(window)));
    RegFlushKey(key);
    RegCloseKey(key);
    // A half-made bubble is undone here, window first and then key, so a failed call leaves
    // nothing for ShownBubbles to list.
    if (!ok) {
        if (window) hs::shell::CloseBubbleWindow(window);
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
        return E_FAIL;
    }
    OutputDebugStringW(
        (L"bubble " + std::to_wstring(unsigned(data->dwID)) + L" shown: " + title + L"\n").c_str());
    if ((data->grfFlags & SHNF_DISPLAYON) && hs::power::WakeDisplay())
        OutputDebugStringW(
            (L"bubble " + std::to_wstring(unsigned(data->dwID)) + L" wakes the display\n").c_str());
    // Signalled after the window handle is stored and the key closed, so a listener that reads the
    // key finds it complete.
    SignalBubblesChanged();
    return S_OK;
}

extern "C" HRESULT SHNotificationRemove(const CLSID* pclsid, DWORD dwID) {
    if (pclsid == nullptr) return E_INVALIDARG;
    const std::wstring path = BubbleKey(*pclsid, dwID);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, 0, &key) == ERROR_SUCCESS) {
        if (HWND window = WindowOf(key)) hs::shell::CloseBubbleWindow(window);
        RegCloseKey(key);
    }
    // Removing a bubble that does not exist still returns S_OK, but the change is signalled only
    // when a key was really deleted.
    if (RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str()) == ERROR_SUCCESS) SignalBubblesChanged();
    return S_OK;
}

namespace hs::shell {

namespace {
// A value that is missing, of another type or longer than 4399 characters reads as empty text,
// which the number conversions in ShownBubbles turn into 0.
std::wstring Value(HKEY key, const wchar_t* name) {
    wchar_t text[4400] = {};
    DWORD size = sizeof text - sizeof(wchar_t), type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return L"";
    return text;
}
}  // namespace

std::vector<ShownBubble> ShownBubbles() {
    std::vector<ShownBubble> shown;
    HKEY bubbles = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kBubblesKey, 0, 0, &bubbles) != ERROR_SUCCESS) return shown;
    for (DWORD i = 0;; ++i) {
        wchar_t name[128];
        DWORD chars = 128;
        if (RegEnumKeyExW(bubbles, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY key = nullptr;
        // A key deleted between the enumeration and this call is passed over, and the listing goes
        // on.
        if (RegOpenKeyExW(bubbles, name, 0, 0, &key) != ERROR_SUCCESS) continue;
        ShownBubble bubble;
        const std::wstring keyName = name;
        bubble.clsid = keyName.substr(0, keyName.find(L'#'));
        bubble.id = DWORD(wcstoul(Value(key, L"Id").c_str(), nullptr, 10));
        bubble.title = Value(key, L"Title");
        bubble.body = Value(key, L"Body");
        bubble.sink = reinterpret_cast<HWND>(uintptr_t(wcstoull(Value(key, L"Sink").c_str(), nullptr, 10)));
        bubble.window =
            reinterpret_cast<HWND>(uintptr_t(wcstoull(Value(key, L"Window").c_str(), nullptr, 10)));
        std::wistringstream buttons(Value(key, L"Buttons"));
        for (std::wstring button; std::getline(buttons, button, L'\t');) {
            // The last equals sign is the separator, because a title may hold one itself: "A=B=7"
            // gives the title "A=B" and the command 7.
            const size_t equals = button.rfind(L'=');
            if (equals == std::wstring::npos) continue;
            bubble.buttons.emplace_back(button.substr(0, equals),
                                        DWORD(wcstoul(button.c_str() + equals + 1, nullptr, 10)));
        }
        RegCloseKey(key);
        shown.push_back(std::move(bubble));
    }
    RegCloseKey(bubbles);
    return shown;
}

DWORD PressBubble(DWORD id, DWORD command) {
    for (const ShownBubble& bubble : ShownBubbles()) {
        if (bubble.id != id) continue;
        bool found = false;
        for (const auto& button : bubble.buttons) found = found || button.second == command;
        // The first bubble with this identifier decides: if it has no such button the search ends
        // here, even if another class has a bubble with the same identifier.
        if (!found) return ERROR_INVALID_PARAMETER;
        const std::wstring path =
            std::wstring(kBubblesKey) + L"\\" + bubble.clsid + L"#" + std::to_wstring(id);
        // The list is a finished copy with its keys closed, so deleting here does not disturb an
        // enumeration.
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
        SignalBubblesChanged();
        PostMessageW(bubble.sink, WM_COMMAND, WPARAM(command), LPARAM(id));
        return ERROR_SUCCESS;
    }
    return ERROR_NOT_FOUND;
}

}  // namespace hs::shell
