// \Windows\shell32.exe: the Today screen. One "DesktopExplorerWindow" over the work area hosts the
// custom items of HKLM Software\Microsoft\Today\Items\<name> ("DLL", "Enabled", "Order", "Type" 4),
// each a library asked for its window by ordinal 240, stacked by order under an optional date line.
// It answers the items' colour, watermark and selection requests, asks them every 2 s whether their
// height changed, and reloads them all on the WM_WININICHANGE 0xF2 broadcast.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "handset/today.h"

namespace {

constexpr wchar_t kClass[] = L"DesktopExplorerWindow";
constexpr wchar_t kItemsKey[] = L"Software\\Microsoft\\Today\\Items";
constexpr wchar_t kTodayKey[] = L"Software\\Microsoft\\Today";
constexpr UINT_PTR kRefreshTimer = 1;
constexpr int kDateHeight = 20;

using InitializeFn = HWND (*)(TODAYLISTITEM*, HWND);

struct Item {
    std::wstring name;
    TODAYLISTITEM record{};
    HMODULE library = nullptr;
};

std::vector<Item*> g_items;
HWND g_window = nullptr;
HWND g_selected = nullptr;

DWORD ReadDword(HKEY key, const wchar_t* name, DWORD fallback) {
    DWORD value = 0;
    DWORD type = 0;
    DWORD bytes = sizeof value;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &bytes) !=
            ERROR_SUCCESS ||
        type != REG_DWORD) {
        return fallback;
    }
    return value;
}

DWORD ReadTodayDword(const wchar_t* name, DWORD fallback) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kTodayKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return fallback;
    DWORD value = ReadDword(key, name, fallback);
    RegCloseKey(key);
    return value;
}

// The theme's colour for an index: "Color<index in hex>" under the Today key, else the built-in.
COLORREF ThemeColor(DWORD index) {
    wchar_t name[32];
    swprintf(name, 32, L"Color%08X", unsigned(index));
    DWORD fallback = index == TODAYCOLOR_HIGHLIGHT         ? RGB(0, 0x66, 0xCC)
                     : index == TODAYCOLOR_HIGHLIGHTEDTEXT ? RGB(0xFF, 0xFF, 0xFF)
                                                           : RGB(0, 0, 0);
    return COLORREF(ReadTodayDword(name, fallback));
}

int ItemsTop() {
    return ReadTodayDword(L"Date", 1) != 0 ? kDateHeight : 0;
}

// Places the item windows one under the other in their order.
void Layout() {
    RECT client{};
    GetClientRect(g_window, &client);
    int top = ItemsTop();
    for (Item* item : g_items) {
        if (item->record.hwndCustom == nullptr) continue;
        SetWindowPos(item->record.hwndCustom, nullptr, 0, top, client.right, int(item->record.cyp),
                     SWP_NOZORDER | SWP_NOACTIVATE);
        top += int(item->record.cyp);
    }
}

void UnloadItems() {
    for (Item* item : g_items) {
        if (item->record.hwndCustom && IsWindow(item->record.hwndCustom))
            DestroyWindow(item->record.hwndCustom);
    }
    // Libraries go after every window, so that no item outlives a neighbour's code it may call.
    for (Item* item : g_items) {
        if (item->library) FreeLibrary(item->library);
        delete item;
    }
    g_items.clear();
    g_selected = nullptr;
}

void LoadItems() {
    HKEY items = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kItemsKey, 0, KEY_READ, &items) != ERROR_SUCCESS) return;
    for (DWORD i = 0;; ++i) {
        wchar_t name[261];
        DWORD chars = 261;
        if (RegEnumKeyExW(items, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        HKEY key = nullptr;
        if (RegOpenKeyExW(items, name, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
        wchar_t dll[MAX_PATH] = L"";
        DWORD type = 0;
        DWORD bytes = sizeof dll;
        bool hasDll = RegQueryValueExW(key, L"DLL", nullptr, &type, reinterpret_cast<BYTE*>(dll), &bytes) ==
                          ERROR_SUCCESS &&
                      type == REG_SZ;
        dll[MAX_PATH - 1] = L'\0';
        auto* item = new Item;
        item->name = name;
        wcsncpy(item->record.szName, name, 31);
        wcsncpy(item->record.szDLLPath, dll, MAX_PATH - 1);
        item->record.tlit = ReadDword(key, L"Type", 0);
        item->record.dwOrderNumber = ReadDword(key, L"Order", 0);
        item->record.fEnabled = ReadDword(key, L"Enabled", 0) != 0;
        RegCloseKey(key);
        if (!hasDll || item->record.tlit != TODAY_ITEM_TYPE_CUSTOM || !item->record.fEnabled) {
            delete item;
            continue;
        }
        g_items.push_back(item);
    }
    RegCloseKey(items);
    std::stable_sort(g_items.begin(), g_items.end(), [](const Item* a, const Item* b) {
        return a->record.dwOrderNumber < b->record.dwOrderNumber;
    });
    for (Item* item : g_items) {
        item->library = LoadLibraryW(item->record.szDLLPath);
        if (item->library == nullptr) {
            OutputDebugStringW(
                (L"Today: cannot load " + std::wstring(item->record.szDLLPath) + L"\r\n").c_str());
            continue;
        }
        auto initialize = reinterpret_cast<InitializeFn>(
            GetProcAddressW(item->library, MAKEINTRESOURCE(TODAY_INITIALIZE_ORDINAL)));
        if (initialize == nullptr) {
            OutputDebugStringW((L"Today: " + item->name + L" has no ordinal 240\r\n").c_str());
            continue;
        }
        item->record.hinstDLL = item->library;
        item->record.hwndCustom = initialize(&item->record, g_window);
    }
    Layout();
}

void PaintDate(HDC dc) {
    if (ReadTodayDword(L"Date", 1) == 0) return;
    RECT client{};
    GetClientRect(g_window, &client);
    RECT line{8, 0, client.right - 8, kDateHeight};
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t text[64];
    GetDateFormatW(LOCALE_USER_DEFAULT, DATE_LONGDATE, &now, nullptr, text, 64);
    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldColor = SetTextColor(dc, ThemeColor(TODAYCOLOR_TEXT));
    DrawTextW(dc, text, -1, &line, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
}

LRESULT CALLBACK TodayProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            RECT client{};
            GetClientRect(window, &client);
            FillRect(dc, &client, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
            PaintDate(dc);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_TIMER: {
            bool changed = false;
            for (Item* item : g_items) {
                if (item->record.hwndCustom == nullptr) continue;
                changed |= SendMessageW(item->record.hwndCustom, WM_TODAYCUSTOM_QUERYREFRESHCACHE,
                                        reinterpret_cast<WPARAM>(&item->record), 0) != FALSE;
            }
            if (changed) Layout();
            return 0;
        }
        case WM_KEYDOWN:
            if ((wParam == VK_UP || wParam == VK_DOWN) && !g_items.empty()) {
                HWND target = g_items.front()->record.hwndCustom;
                if (target && SendMessageW(target, WM_TODAYCUSTOM_RECEIVEDSELECTION, wParam, 0))
                    g_selected = target;
            }
            return 0;
        case WM_WININICHANGE:
            if (wParam == TODAY_RELOAD_ITEMS) {
                UnloadItems();
                LoadItems();
                InvalidateRect(window, nullptr, TRUE);
            } else {
                for (Item* item : g_items) {
                    if (item->record.hwndCustom)
                        SendMessageW(item->record.hwndCustom, message, wParam, lParam);
                }
            }
            return 0;
        case TODAYM_GETCOLOR:
            return LRESULT(ThemeColor(DWORD(wParam)));
        case TODAYM_DRAWWATERMARK:
            // The watermark is the window colour; "Transparency" off means the items fill it themselves.
            return 0;
        case TODAYM_TOOKSELECTION: {
            HWND taker = reinterpret_cast<HWND>(wParam);
            if (g_selected && g_selected != taker)
                SendMessageW(g_selected, WM_TODAYCUSTOM_LOSTSELECTION, 0, 0);
            g_selected = taker;
            return 0;
        }
        case WM_DESTROY:
            KillTimer(window, kRefreshTimer);
            UnloadItems();
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

int main() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = TodayProc;
    wc.lpszClassName = kClass;
    if (RegisterClassW(&wc) == 0) return 1;
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    g_window = CreateWindowExW(0, kClass, L"Desktop", WS_VISIBLE, work.left, work.top, work.right - work.left,
                               work.bottom - work.top, nullptr, nullptr, nullptr, nullptr);
    if (g_window == nullptr) return 1;
    SetForegroundWindow(g_window);
    LoadItems();
    SetTimer(g_window, kRefreshTimer, 2000, nullptr);
    // The shell's API is up once the Today screen is: the items wait for this.
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, L"SYSTEM/ShellAPIReady");
    if (ready) SetEvent(ready);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (ready) CloseHandle(ready);
    return 0;
}
