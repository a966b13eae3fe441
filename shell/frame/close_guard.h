// The WM_CLOSE guard pair that the Today item and the restart watch send to the shell: the DWORDs
// "CloseGuardW" and "CloseGuardL" under HKLM\SOFTWARE\Qor\Pelara2D, these when unset. The shell
// and the Today item both read it through this header, so the two sides cannot drift apart.
#pragma once

#include <windows.h>

constexpr WPARAM kPluginCloseWParam = 0x51D2C10E;
constexpr LPARAM kPluginCloseLParam = 0x2D0FF5A7;
constexpr wchar_t kCloseGuardKey[] = L"SOFTWARE\\Qor\\Pelara2D";
constexpr wchar_t kCloseGuardWValue[] = L"CloseGuardW";
constexpr wchar_t kCloseGuardLValue[] = L"CloseGuardL";

// The pair as the shell's settings give it.
inline void ReadCloseGuard(WPARAM* wParam, LPARAM* lParam) {
    *wParam = kPluginCloseWParam;
    *lParam = kPluginCloseLParam;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kCloseGuardKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    DWORD value = 0;
    DWORD type = 0;
    DWORD bytes = sizeof value;
    if (RegQueryValueExW(key, kCloseGuardWValue, nullptr, &type, reinterpret_cast<BYTE*>(&value), &bytes) ==
            ERROR_SUCCESS &&
        type == REG_DWORD) {
        *wParam = WPARAM(value);
    }
    bytes = sizeof value;
    if (RegQueryValueExW(key, kCloseGuardLValue, nullptr, &type, reinterpret_cast<BYTE*>(&value), &bytes) ==
            ERROR_SUCCESS &&
        type == REG_DWORD) {
        *lParam = LPARAM(value);
    }
    RegCloseKey(key);
}
