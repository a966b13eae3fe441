// handset today [enable|disable NAME | reload | colour INDEX RRGGBB | watermark on|off]: the Today
// screen. Without arguments prints its items (HKLM Software\Microsoft\Today\Items) in their order,
// one line each:
//   "NAME" dll="DLL" order=N enabled=0|1 height=H|- shown=0|1 selected=0|1 state=S|-
// height and shown as the Today screen lays them out (- when it shows no such item), selected when
// it holds the selection, state the item window's WM_USER+1 answer (- without a window).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "handset/host/text.h"
#include "handset/registry.h"
#include "handset/today.h"
#include "handset/user.h"
#include "verbs.h"

namespace handset_tool {

namespace {
// The settings of the items, one subkey for each item. PrintItems lists it and SetEnabled writes
// into it.
constexpr wchar_t kItemsKey[] = L"Software\\Microsoft\\Today\\Items";
constexpr wchar_t kTodayKey[] = L"Software\\Microsoft\\Today";
// Read here for the layout: "Selected" on the key itself, and "Height" and "Window" in a subkey
// named after the item.
constexpr wchar_t kShownKey[] = L"Software\\Handset\\TodayScreen";
constexpr wchar_t kHostKey[] = L"Software\\Handset\\Today";

// True only for a REG_DWORD. A value that does not exist leaves *value as the caller set it, which
// is how PrintItems gets its defaults.
bool ReadDword(HKEY key, const wchar_t* name, DWORD* value) {
    DWORD type = 0;
    DWORD bytes = sizeof *value;
    return RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes) ==
               ERROR_SUCCESS &&
           type == REG_DWORD;
}

std::wstring ReadText(HKEY key, const wchar_t* name) {
    wchar_t text[MAX_PATH + 1] = L"";
    DWORD type = 0;
    // The registry may hold a string without its terminator. One character is kept back from the
    // size, so the zero-filled end of the array closes the text.
    DWORD bytes = sizeof text - sizeof(wchar_t);
    // A missing value, another type and a text too long for the buffer all read as empty.
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &bytes) != ERROR_SUCCESS ||
        type != REG_SZ)
        return L"";
    return text;
}

// Creates the key when it does not exist. A caller that must not create one has to check first, as
// SetEnabled does.
bool SetDword(HKEY root, const std::wstring& path, const wchar_t* name, DWORD value) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, 0, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    const bool set = RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                    sizeof value) == ERROR_SUCCESS;
    RegCloseKey(key);
    return set;
}

// An item without "Order" or "Enabled" in the registry prints as 0 for it.
struct ItemLine {
    std::wstring name;
    std::wstring dll;
    DWORD order = 0;
    DWORD enabled = 0;
};

int PrintItems() {
    std::vector<ItemLine> items;
    HKEY all = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kItemsKey, 0, KEY_READ, &all) == ERROR_SUCCESS) {
        // The enumeration has no count to go by: it runs until the call fails, normally because no
        // subkey is left.
        for (DWORD i = 0;; ++i) {
            wchar_t name[261];
            // Set again in each round, because the call replaces the buffer size with the length
            // of the name it found.
            DWORD chars = 261;
            if (RegEnumKeyExW(all, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            HKEY key = nullptr;
            if (RegOpenKeyExW(all, name, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
            ItemLine item;
            item.name = name;
            item.dll = ReadText(key, L"DLL");
            ReadDword(key, L"Order", &item.order);
            ReadDword(key, L"Enabled", &item.enabled);
            RegCloseKey(key);
            items.push_back(item);
        }
        RegCloseKey(all);
    }
    // Items with the same order keep the sequence in which the registry listed them.
    std::stable_sort(items.begin(), items.end(), [](auto& a, auto& b) { return a.order < b.order; });
    HKEY shown = nullptr;
    // Without this key nothing is known of the layout, and each item prints height=-, shown=0,
    // selected=0 and state=-.
    const bool host = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kShownKey, 0, KEY_READ, &shown) == ERROR_SUCCESS;
    const std::wstring selected = host ? ReadText(shown, L"Selected") : L"";
    for (const ItemLine& item : items) {
        std::string height = "-", state = "-";
        bool visible = false;
        HKEY key = nullptr;
        if (host && RegOpenKeyExW(shown, item.name.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
            DWORD h = 0, window = 0;
            if (ReadDword(key, L"Height", &h)) height = std::to_string(h);
            // An item with no window counts as shown when its height is above zero. Where a window
            // is recorded, its real visibility replaces this.
            visible = h > 0;
            if (ReadDword(key, L"Window", &window) && window != 0) {
                // The registry holds the handle as a 32-bit number; UINT_PTR widens it to pointer
                // size before the cast. The window may be gone by now, hence IsWindow below.
                HWND hwnd = reinterpret_cast<HWND>(UINT_PTR(window));
                visible = IsWindow(hwnd) && IsWindowVisible(hwnd);
                // The answer comes back unsigned. The cast to LRESULT below makes a reply of -1
                // print as -1 and not as a huge number.
                DWORD_PTR answer = 0;
                // A busy item window can hold the tool for two seconds at most; without a reply
                // the state stays "-".
                if (SendMessageTimeoutW(hwnd, WM_USER + 1, 0, 0, SMTO_NORMAL, 2000, &answer))
                    state = std::to_string(static_cast<long long>(LRESULT(answer)));
            }
            RegCloseKey(key);
        }
        std::printf("\"%s\" dll=\"%s\" order=%lu enabled=%lu height=%s shown=%d selected=%d state=%s\n",
                    hs::ToUtf8(item.name).c_str(), hs::ToUtf8(item.dll).c_str(),
                    static_cast<unsigned long>(item.order), static_cast<unsigned long>(item.enabled),
                    height.c_str(), visible ? 1 : 0, !selected.empty() && selected == item.name ? 1 : 0,
                    state.c_str());
    }
    if (host) RegCloseKey(shown);
    return 0;
}

// As the Today settings tell the screen: it reloads every item.
void BroadcastReload() {
    // Posted, not sent, so the tool does not wait for the windows to reload.
    PostMessageW(HWND_BROADCAST, WM_WININICHANGE, TODAY_RELOAD_ITEMS, 0);
}

int SetEnabled(const std::string& name, bool on) {
    const std::wstring path = std::wstring(kItemsKey) + L"\\" + hs::FromUtf8(name);
    HKEY key = nullptr;
    // Opened only to prove that the item exists, since SetDword would otherwise create a new item
    // from a mistyped name. An empty name would lead to the Items key itself, so it is refused.
    if (name.empty() || RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return Failure("today", "there is no Today item \"" + name + "\"");
    RegCloseKey(key);
    if (!SetDword(HKEY_LOCAL_MACHINE, path, L"Enabled", on ? 1 : 0))
        return Failure("today", "cannot write \"Enabled\" of " + name);
    BroadcastReload();
    return 0;
}

int SetColour(const std::string& index, const std::string& rgb) {
    unsigned long number = 0, colour = 0;
    char* end = nullptr;
    // Base 0 lets the prefix choose the base: 0x10 is 16, 10 is ten and 010 is 8.
    number = std::strtoul(index.c_str(), &end, 0);
    // Text left after the number is refused. The upper limit matters where unsigned long has 64
    // bits, as the value name has room for only 32.
    if (index.empty() || *end != '\0' || number > 0xFFFFFFFFul)
        return UsageError("today", "INDEX is a number such as 0x10000004");
    end = nullptr;
    colour = std::strtoul(rgb.c_str(), &end, 16);
    if (rgb.size() != 6 || *end != '\0') return UsageError("today", "RRGGBB is six hexadecimal digits");
    // A COLORREF keeps red in its low byte, so red and blue change places: FF8000 becomes
    // 0x0080FF.
    const DWORD colorref = DWORD(((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF));
    wchar_t name[32];
    // Always eight digits in capitals: index 0x10000004 gives Color10000004 and index 4 gives
    // Color00000004.
    swprintf(name, 32, L"Color%08X", unsigned(number));
    if (!SetDword(HKEY_LOCAL_MACHINE, kTodayKey, name, colorref))
        return Failure("today", "cannot write the colour");
    // The screen shows it and passes the change on to its items.
    if (HWND today = FindWindowW(L"DesktopExplorerWindow", nullptr))
        SendMessageTimeoutW(today, WM_WININICHANGE, 0, 0, SMTO_NORMAL, 5000, nullptr);
    return 0;
}
}  // namespace

// Each form checks its number of arguments before it reads them. A known word with the wrong count
// falls through to the usage error at the end.
int RunToday(const Args& args) {
    if (args.empty()) return PrintItems();
    const std::string& what = args[0];
    if ((what == "enable" || what == "disable") && args.size() == 2)
        return SetEnabled(args[1], what == "enable");
    if (what == "reload" && args.size() == 1) {
        BroadcastReload();
        return 0;
    }
    if (what == "colour" && args.size() == 3) return SetColour(args[1], args[2]);
    if (what == "watermark" && args.size() == 2 && (args[1] == "on" || args[1] == "off")) {
        if (!SetDword(HKEY_LOCAL_MACHINE, kHostKey, L"Watermark", args[1] == "on" ? 1 : 0))
            return Failure("today", "cannot write the watermark setting");
        // The setting is already stored, so a repaint request is enough here, without a reload of
        // the items. With no Today window the verb still succeeds.
        if (HWND today = FindWindowW(L"DesktopExplorerWindow", nullptr)) InvalidateRect(today, nullptr, TRUE);
        return 0;
    }
    return UsageError("today", "unexpected argument \"" + what + "\"");
}

}  // namespace handset_tool
