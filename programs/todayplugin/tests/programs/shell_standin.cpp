// \Windows\QorPelara2D.exe: a shell for the Today item's watchdog tests. A test's own program table
// names it "Pelara2D.exe", so that the item starts it. HKLM Software\Handset\ShellStandIn "Mode":
//   "window" (or none)  a "QorPelara2D" window at once
//   "late"              the window after "LateMs" milliseconds (default 6000)
//   "none"              no window; it runs until it is ended
//   "exit"              it ends at once
// Its window closes only on WM_CLOSE with the guard pair, as the shell's does. It records "start
// MODE", "close guarded" or "close refused" in the stand-in log "QorPelara2D".
#include <windows.h>

#include <string>

#include "close_guard.h"
#include "standin_log.h"

namespace {

constexpr wchar_t kSettingsKey[] = L"Software\\Handset\\ShellStandIn";

std::wstring ReadMode(DWORD* lateMs) {
    *lateMs = 6000;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return L"window";
    wchar_t mode[32] = L"window";
    DWORD type = 0;
    DWORD bytes = sizeof mode - sizeof(wchar_t);
    if (RegQueryValueExW(key, L"Mode", nullptr, &type, reinterpret_cast<BYTE*>(mode), &bytes) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        wcscpy(mode, L"window");
    DWORD value = 0;
    bytes = sizeof value;
    if (RegQueryValueExW(key, L"LateMs", nullptr, &type, reinterpret_cast<BYTE*>(&value), &bytes) ==
            ERROR_SUCCESS &&
        type == REG_DWORD)
        *lateMs = value;
    RegCloseKey(key);
    return mode;
}

LRESULT CALLBACK ShellProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        WPARAM guardW = 0;
        LPARAM guardL = 0;
        ReadCloseGuard(&guardW, &guardL);
        if (wParam != guardW || lParam != guardL) {
            standin::Record("QorPelara2D", "close refused");
            return 0;
        }
        standin::Record("QorPelara2D", "close guarded");
        DestroyWindow(window);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int main() {
    DWORD lateMs = 0;
    const std::wstring mode = ReadMode(&lateMs);
    standin::Record("QorPelara2D", "start " + hs::ToUtf8(mode));
    if (mode == L"exit") return 0;
    if (mode == L"none") {
        HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        WaitForSingleObject(never, INFINITE);
        return 0;
    }
    if (mode == L"late") {
        HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        WaitForSingleObject(never, lateMs);
        CloseHandle(never);
    }
    WNDCLASSW wc{};
    wc.lpfnWndProc = ShellProc;
    wc.lpszClassName = L"QorPelara2D";
    if (!RegisterClassW(&wc)) return 1;
    HWND window =
        CreateWindowExW(0, L"QorPelara2D", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (window == nullptr) return 1;
    standin::Record("QorPelara2D", "window");
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
}
