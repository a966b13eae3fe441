// \Windows\shell32.exe: the Today screen. One "DesktopExplorerWindow" over the work area hosts the
// items of HKLM Software\Microsoft\Today\Items\<name> ("DLL", "Enabled", "Order", "Type"): custom
// items ("Type" 4), each a library asked for its window by ordinal 240, and the built-in ones it
// draws itself (the date, the owner's name, the unread text messages), stacked by order over the
// Today background (HKCU Software\Microsoft\Today "Wall" while "UseStartImage" is 0). It answers the
// items' colour, watermark and selection requests, asks them every 2 s whether their height
// changed, and reloads them all on the WM_WININICHANGE 0xF2 broadcast. What it shows is recorded
// under HKLM Software\Handset\TodayScreen (per item "Window", "Top", "Height"; "Selected") for the
// handset tool. "SYSTEM/ShellAPIReady" is set once it is up, unless the boot holds it.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "handset/host/boot_holds.h"
#include "handset/imaging.h"
#include "handset/init.h"
#include "handset/today.h"

namespace {

constexpr wchar_t kClass[] = L"DesktopExplorerWindow";
constexpr wchar_t kItemsKey[] = L"Software\\Microsoft\\Today\\Items";
constexpr wchar_t kTodayKey[] = L"Software\\Microsoft\\Today";
constexpr wchar_t kShownKey[] = L"Software\\Handset\\TodayScreen";
constexpr wchar_t kHostKey[] = L"Software\\Handset\\Today";
constexpr UINT_PTR kRefreshTimer = 1;
// Heights of the built-in items on a 240-pixel-wide screen; wider screens scale them.
constexpr int kDateHeight = 20;
constexpr int kOwnerHeight = 36;
constexpr int kMessagingHeight = 22;

using InitializeFn = HWND (*)(TODAYLISTITEM*, HWND);

struct Item {
    std::wstring name;
    TODAYLISTITEM record{};
    HMODULE library = nullptr;
    int top = 0;
    int height = 0;  // as laid out
};

std::vector<Item*> g_items;
HWND g_window = nullptr;
HWND g_selected = nullptr;
HBITMAP g_background = nullptr;  // the Today background, or none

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
                     : index == TODAYCOLOR_BACKGROUND      ? RGB(0xFF, 0xFF, 0xFF)
                                                           : RGB(0, 0, 0);
    return COLORREF(ReadTodayDword(name, fallback));
}

bool BuiltIn(const Item& item) {
    const DWORD type = item.record.tlit;
    return type == TODAY_ITEM_TYPE_OWNERINFO || type == TODAY_ITEM_TYPE_MESSAGING ||
           type == TODAY_ITEM_TYPE_DATE;
}

int Scaled(int pixels) {
    RECT client{};
    GetClientRect(g_window, &client);
    return client.right > 240 ? pixels * client.right / 240 : pixels;
}

int BuiltInHeight(const Item& item) {
    switch (item.record.tlit) {
        case TODAY_ITEM_TYPE_DATE:
            return ReadTodayDword(L"Date", 1) != 0 ? Scaled(kDateHeight) : 0;
        case TODAY_ITEM_TYPE_OWNERINFO:
            return Scaled(kOwnerHeight);
        default:
            return Scaled(kMessagingHeight);
    }
}

void WriteDword(HKEY key, const wchar_t* name, DWORD value) {
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// The record of what is shown, for the handset tool.
void Publish() {
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kShownKey);
    HKEY shown = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kShownKey, 0, nullptr, 0, 0, nullptr, &shown, nullptr) !=
        ERROR_SUCCESS)
        return;
    std::wstring selected;
    for (Item* item : g_items) {
        HKEY key = nullptr;
        if (RegCreateKeyExW(shown, item->name.c_str(), 0, nullptr, 0, 0, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            continue;
        WriteDword(key, L"Window", DWORD(UINT_PTR(item->record.hwndCustom)));
        WriteDword(key, L"Top", DWORD(item->top));
        WriteDword(key, L"Height", DWORD(item->height));
        RegCloseKey(key);
        if (item->record.hwndCustom && item->record.hwndCustom == g_selected) selected = item->name;
    }
    RegSetValueExW(shown, L"Selected", 0, REG_SZ, reinterpret_cast<const BYTE*>(selected.c_str()),
                   DWORD((selected.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(shown);
}

// Places the items one under the other in their order: the built-in ones in their own rows, the
// custom ones' windows at the height they asked for.
void Layout() {
    RECT client{};
    GetClientRect(g_window, &client);
    int top = 0;
    for (Item* item : g_items) {
        item->top = top;
        if (BuiltIn(*item)) {
            item->height = BuiltInHeight(*item);
        } else if (item->record.hwndCustom != nullptr) {
            item->height = int(item->record.cyp);
            SetWindowPos(item->record.hwndCustom, nullptr, 0, top, client.right, item->height,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        } else {
            item->height = 0;
        }
        top += item->height;
    }
    Publish();
}

// The Today background: "Wall" while "UseStartImage" is 0.
void LoadBackground() {
    if (g_background) DeleteObject(g_background);
    g_background = nullptr;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kTodayKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    wchar_t wall[MAX_PATH] = L"";
    DWORD type = 0;
    DWORD bytes = sizeof wall - sizeof(wchar_t);
    const bool useWall = ReadDword(key, L"UseStartImage", 0) == 0 &&
                         RegQueryValueExW(key, L"Wall", nullptr, &type, reinterpret_cast<BYTE*>(wall),
                                          &bytes) == ERROR_SUCCESS &&
                         type == REG_SZ;
    RegCloseKey(key);
    if (useWall && wall[0]) g_background = SHLoadDIBitmap(wall);
}

// The background under `area` (client coordinates of the Today window) into `dc` at `at`: the
// picture covers the screen, so the window shows the part under the work area.
bool DrawBackground(HDC dc, const RECT& area, POINT at) {
    if (g_background == nullptr) return false;
    BITMAP picture{};
    if (!GetObjectW(g_background, sizeof picture, &picture) || picture.bmWidth <= 0) return false;
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, g_background);
    const int screenW = GetSystemMetrics(SM_CXSCREEN);
    const int screenH = GetSystemMetrics(SM_CYSCREEN);
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    if (picture.bmWidth == screenW && std::abs(picture.bmHeight) == screenH) {
        BitBlt(dc, at.x, at.y, width, height, source, work.left + area.left, work.top + area.top, SRCCOPY);
    } else {
        // Another size: stretched over the screen.
        const int pictureH = std::abs(picture.bmHeight);
        StretchBlt(dc, at.x, at.y, width, height, source, (work.left + area.left) * picture.bmWidth / screenW,
                   (work.top + area.top) * pictureH / screenH, width * picture.bmWidth / screenW,
                   height * pictureH / screenH, SRCCOPY);
    }
    SelectObject(source, old);
    DeleteDC(source);
    return true;
}

bool WatermarkOn() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kHostKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return true;
    const bool on = ReadDword(key, L"Watermark", 1) != 0;
    RegCloseKey(key);
    return on;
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
    Publish();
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
        const bool custom = hasDll && item->record.tlit == TODAY_ITEM_TYPE_CUSTOM;
        if ((!custom && !BuiltIn(*item)) || !item->record.fEnabled) {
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
        if (BuiltIn(*item)) continue;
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

std::wstring ReadText(HKEY root, const wchar_t* path, const wchar_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return L"";
    wchar_t text[256] = L"";
    DWORD type = 0;
    DWORD bytes = sizeof text - sizeof(wchar_t);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &bytes) != ERROR_SUCCESS ||
        type != REG_SZ)
        text[0] = L'\0';
    RegCloseKey(key);
    return text;
}

DWORD UnreadTexts() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"System\\State\\Messages\\SMS\\Unread", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return 0;
    DWORD count = ReadDword(key, L"Count", 0);
    RegCloseKey(key);
    return count;
}

void PaintBuiltIn(HDC dc, const Item& item, int width) {
    if (item.height <= 0) return;
    RECT row{Scaled(8), item.top, width - Scaled(8), item.top + item.height};
    std::wstring text;
    if (item.record.tlit == TODAY_ITEM_TYPE_DATE) {
        SYSTEMTIME now;
        GetLocalTime(&now);
        wchar_t date[64] = L"";
        GetDateFormatW(LOCALE_USER_DEFAULT, DATE_LONGDATE, &now, nullptr, date, 64);
        text = date;
    } else if (item.record.tlit == TODAY_ITEM_TYPE_OWNERINFO) {
        text = ReadText(HKEY_CURRENT_USER, L"ControlPanel\\Owner", L"Name");
        if (text.empty()) text = L"Tap here to set owner information";
    } else {
        text = std::to_wstring(UnreadTexts()) + L" unread text messages";
    }
    COLORREF oldColor = SetTextColor(dc, ThemeColor(TODAYCOLOR_TEXT));
    DrawTextW(dc, text.c_str(), -1, &row, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SetTextColor(dc, oldColor);
    // A thin rule under each built-in row, in the theme's highlight.
    RECT rule{row.left, row.bottom - 1, row.right, row.bottom};
    HBRUSH brush = CreateSolidBrush(ThemeColor(TODAYCOLOR_HIGHLIGHT));
    FillRect(dc, &rule, brush);
    DeleteObject(brush);
}

void Paint(HDC dc) {
    RECT client{};
    GetClientRect(g_window, &client);
    if (!DrawBackground(dc, client, POINT{0, 0})) {
        HBRUSH brush = CreateSolidBrush(ThemeColor(TODAYCOLOR_BACKGROUND));
        FillRect(dc, &client, brush);
        DeleteObject(brush);
    }
    int oldMode = SetBkMode(dc, TRANSPARENT);
    for (const Item* item : g_items) {
        if (BuiltIn(*item)) PaintBuiltIn(dc, *item, client.right);
    }
    SetBkMode(dc, oldMode);
}

LRESULT CALLBACK TodayProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            Paint(dc);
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
                HWND target = nullptr;
                for (Item* item : g_items) {
                    if (item->record.hwndCustom) {
                        target = item->record.hwndCustom;
                        break;
                    }
                }
                if (target && SendMessageW(target, WM_TODAYCUSTOM_RECEIVEDSELECTION, wParam, 0)) {
                    g_selected = target;
                    Publish();
                }
            }
            return 0;
        case WM_WININICHANGE:
            if (wParam == TODAY_RELOAD_ITEMS) {
                UnloadItems();
                LoadItems();
                LoadBackground();
                InvalidateRect(window, nullptr, TRUE);
            } else {
                // A new wallpaper, theme or colour: shown at once, and the items learn of it.
                LoadBackground();
                InvalidateRect(window, nullptr, TRUE);
                for (Item* item : g_items) {
                    if (item->record.hwndCustom)
                        SendMessageW(item->record.hwndCustom, message, wParam, lParam);
                }
            }
            return 0;
        case TODAYM_GETCOLOR:
            return LRESULT(ThemeColor(DWORD(wParam)));
        case TODAYM_DRAWWATERMARK: {
            // The background under the item, so that it looks laid on the Today screen.
            auto* info = reinterpret_cast<TODAYDRAWWATERMARKINFO*>(lParam);
            if (info == nullptr || info->hdc == nullptr || !WatermarkOn()) return 0;
            RECT area = info->rc;
            MapWindowPoints(info->hwnd, window, reinterpret_cast<POINT*>(&area), 2);
            if (!DrawBackground(info->hdc, area, POINT{info->rc.left, info->rc.top})) {
                HBRUSH brush = CreateSolidBrush(ThemeColor(TODAYCOLOR_BACKGROUND));
                FillRect(info->hdc, &info->rc, brush);
                DeleteObject(brush);
            }
            return 1;
        }
        case TODAYM_TOOKSELECTION: {
            HWND taker = reinterpret_cast<HWND>(wParam);
            if (g_selected && g_selected != taker)
                SendMessageW(g_selected, WM_TODAYCUSTOM_LOSTSELECTION, 0, 0);
            g_selected = taker;
            Publish();
            return 0;
        }
        case WM_DESTROY:
            KillTimer(window, kRefreshTimer);
            UnloadItems();
            RegDeleteKeyW(HKEY_LOCAL_MACHINE, kShownKey);
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

// Sets the shell's API ready once the boot lets it; the event is kept for the process's life.
DWORD WINAPI ShellApiReady(LPVOID) {
    hs::init::WaitUntilReleased(L"shellapi");
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, L"SYSTEM/ShellAPIReady");
    if (ready) SetEvent(ready);
    return 0;
}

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
    LoadBackground();
    LoadItems();
    SetTimer(g_window, kRefreshTimer, 2000, nullptr);
    // The shell's API is up once the Today screen is: the items wait for this.
    HANDLE readyThread = CreateThread(nullptr, 0, ShellApiReady, nullptr, 0, nullptr);
    // Started from the phone's start list, the command line is the entry's number.
    const wchar_t* commandLine = GetCommandLineW();
    if (commandLine[0] >= L'0' && commandLine[0] <= L'9')
        SignalStarted(DWORD(wcstoul(commandLine, nullptr, 10)));
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (readyThread) CloseHandle(readyThread);
    if (g_background) DeleteObject(g_background);
    return 0;
}
