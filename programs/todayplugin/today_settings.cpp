/*
 * Copies three theme colours from the Today window into the registry, switches other Today items
 * off there, and judges launch times. SaveTodayColors asks the window by message and uses the
 * caller's kept colours to skip needless writes. DisableTodayPlugins walks the subkeys of the
 * Items key and posts a reload only if it switched one off. The launch-time checks take both times
 * as arguments, in the units LocalTimeNow returns, and failures that leave a trace go through
 * Trace.
 */
#include "today_settings.h"

#include <cstdarg>
#include <cwchar>

namespace today {

namespace {
constexpr wchar_t kTodayKey[] = L"Software\\Microsoft\\Today";
constexpr wchar_t kItemsKey[] = L"Software\\Microsoft\\Today\\Items";
constexpr wchar_t kWatermarkKey[] = L"Software\\Microsoft\\Today\\Watermark";
// Compared by wcscmp with the subkey names under Items, so it must match the item's own subkey in
// case too.
constexpr wchar_t kOwnItem[] = L"Lumetra";
constexpr wchar_t kHomeKey[] = L"Software\\Qor\\Pelara2D\\Home";
constexpr wchar_t kColorsKey[] = L"Software\\Qor\\Pelara2D\\TodayItem";

bool WriteDword(HKEY key, const wchar_t* name, DWORD value) {
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
           ERROR_SUCCESS;
}

// Creates the key when it is missing. A failure is dropped, so the caller carries on with its
// remaining steps.
void WriteDwordUnder(const wchar_t* path, const wchar_t* name, DWORD value) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, 0, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
        return;
    }
    WriteDword(key, name, value);
    RegCloseKey(key);
}

// SendMessageW returns only once the window has answered, so a busy Today screen holds the caller
// up.
COLORREF AskColor(HWND todayWindow, DWORD index) {
    return COLORREF(SendMessageW(todayWindow, kGetColor, WPARAM(index), 0));
}

// "ExtraPlugin" read with a 260-byte buffer, as the item always has: a longer name is no name.
void ReadExtraPlugin(wchar_t* name, DWORD chars) {
    name[0] = L'\0';
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kHomeKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    DWORD type = 0;
    // The registry counts bytes, not characters: 130 characters make 260.
    DWORD bytes = chars * sizeof(wchar_t);
    if (RegQueryValueExW(key, L"ExtraPlugin", nullptr, &type, reinterpret_cast<BYTE*>(name), &bytes) !=
            ERROR_SUCCESS ||
        type != REG_SZ) {
        name[0] = L'\0';
    }
    // A REG_SZ can be stored without its terminator. Forcing the last slot to zero keeps the later
    // wcscmp inside the buffer.
    name[chars - 1] = L'\0';
    RegCloseKey(key);
}
}  // namespace

bool SaveTodayColors(HWND todayWindow, TodayColors* kept) {
    TodayColors now;
    now.highlightBk = AskColor(todayWindow, kColorHighlightBk);
    now.text = AskColor(todayWindow, kColorText);
    now.highlightText = AskColor(todayWindow, kColorHighlightText);
    if (now == *kept) return true;
    *kept = now;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kColorsKey, 0, nullptr, 0, 0, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
        Trace(L"MSG_ERROR", L"CPelara2DPlugin::SaveTodayColors", L"RegCreateKeyEx FAIL");
        return false;
    }
    // The first failed write stops the chain, so the values after it keep what they held before.
    bool written = WriteDword(key, L"TextColor", now.text) &&
                   WriteDword(key, L"HighLightTextColor", now.highlightText) &&
                   WriteDword(key, L"HighLightBKColor", now.highlightBk);
    RegCloseKey(key);
    return written;
}

bool DisableTodayPlugins() {
    Trace(L"MSG_LOW", L"CPelara2DPlugin::DisableTodayPlugins", L"");
    wchar_t extra[130];
    ReadExtraPlugin(extra, 130);
    WriteDwordUnder(kTodayKey, L"Date", 0);
    WriteDwordUnder(kWatermarkKey, L"Transparency", 0);

    // Only items count as a change; the Date and Transparency writes above do not lead to a
    // reload.
    bool changed = false;
    HKEY items = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kItemsKey, 0, KEY_READ, &items) == ERROR_SUCCESS) {
        for (DWORD i = 0;; ++i) {
            wchar_t name[261];
            // Reset on every pass, because RegEnumKeyExW replaces the buffer size with the length
            // of the name it found.
            DWORD chars = 261;
            if (RegEnumKeyExW(items, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            // An empty extra means there is no second item to spare.
            if (wcscmp(name, kOwnItem) == 0 || (extra[0] != L'\0' && wcscmp(name, extra) == 0)) continue;
            HKEY item = nullptr;
            if (RegOpenKeyExW(items, name, 0, KEY_READ, &item) != ERROR_SUCCESS) continue;
            DWORD enabled = 0;
            DWORD type = 0;
            DWORD bytes = sizeof enabled;
            // An item without the value, or already at 0, is left alone, so a second run over the
            // same items changes nothing and posts no reload.
            if (RegQueryValueExW(item, L"Enabled", nullptr, &type, reinterpret_cast<BYTE*>(&enabled),
                                 &bytes) == ERROR_SUCCESS &&
                enabled != 0 && WriteDword(item, L"Enabled", 0)) {
                changed = true;
            }
            RegCloseKey(item);
        }
        RegCloseKey(items);
    }
    if (changed) PostMessageW(HWND_BROADCAST, WM_WININICHANGE, kReloadItems, 0);
    return changed;
}

ULONGLONG LocalTimeNow() {
    SYSTEMTIME local;
    GetLocalTime(&local);
    // Zeroed first, so a failed conversion yields 0.
    FILETIME file{};
    SystemTimeToFileTime(&local, &file);
    return ULONGLONG(file.dwHighDateTime) << 32 | file.dwLowDateTime;
}

bool IsLaunchTimeValid(ULONGLONG lastLaunch, ULONGLONG now) {
    if (lastLaunch == 0) return true;
    // The first test keeps the unsigned subtraction from wrapping when the clock was set back.
    // Exactly 300 seconds is still too soon.
    return now > lastLaunch && now - lastLaunch > 3000000000ULL;
}

bool IsLaunchTimeMoreThan(ULONGLONG lastLaunch, ULONGLONG now, DWORD minutes) {
    // Widened before multiplying: 8 minutes are 4,800,000,000 units, more than 32 bits hold.
    return now > lastLaunch && now - lastLaunch > ULONGLONG(minutes) * 600000000ULL;
}

void Trace(const wchar_t* level, const wchar_t* operation, const wchar_t* format, ...) {
    SYSTEMTIME local;
    GetLocalTime(&local);
    wchar_t message[512];
    va_list args;
    va_start(args, format);
    vswprintf(message, 512, format, args);
    va_end(args);
    wchar_t line[700];
    // The finished message goes in as an argument, so percent signs in it are not expanded again.
    swprintf(line, 700, L"[%02d:%02d:%02d:%u][Pelara2DPlugin][%ls][%ls] %ls\r\n", local.wHour, local.wMinute,
             local.wSecond, unsigned(GetTickCount()), level, operation, message);
    OutputDebugStringW(line);
}

}  // namespace today
