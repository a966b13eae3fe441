/*
 * Gives a short vibration as touch feedback by one of two routes, chosen by the registry value
 * UseService, which counts as 1 when it cannot be read. With it set, qorDevVibrate signals a named
 * event for the level, starting the service if the event cannot be opened. Otherwise the level's
 * duration and voltage are read from the registry and sent to the driver. The two vibrate
 * functions hand over to each other, and each reads the switch anew.
 */
#include "frame/key_vibration.h"

#include <cstdarg>

#include "frame/shell_platform.h"

namespace {

constexpr DWORD kVibratorIoctl = 0x80020020;

constexpr wchar_t kKeyStateKey[] = L"Software\\OEM\\KeyState";
constexpr DWORD kDefaultDuration = 50;
constexpr DWORD kDefaultMillivolt = 3000;
constexpr int kServiceLevel = 3;

void Trace(const wchar_t* format, ...) {
    wchar_t line[256];
    va_list arguments;
    va_start(arguments, format);
    StringCchVPrintfW(line, 256, format, arguments);
    va_end(arguments);
    OutputDebugStringW(line);
}

// A value counts only when it reads as a REG_DWORD.
DWORD ReadKeyState(const wchar_t* name, DWORD fallback) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKeyStateKey, 0, 0, &key) != ERROR_SUCCESS) return fallback;
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof(value);
    LONG result = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS && type == REG_DWORD && size == sizeof(value) ? value : fallback;
}

HANDLE OpenLevelEvent(const wchar_t* name) {
    return OpenEventW(EVENT_ALL_ACCESS, FALSE, name);
}

}  // namespace

int ReadVibrationSetting(int index, WORD* duration, WORD* millivolt) {
    // The index is zero-based while the value names count from 1: index 2 reads
    // APPLICATION_BTN_VIBRATE3. Refused arguments leave both outputs untouched. Values are cut to
    // 16 bits, so 65586 in the registry yields 50.
    if (index < 0 || index >= 6 || duration == nullptr || millivolt == nullptr) return 1;
    wchar_t name[64];
    StringCchPrintfW(name, 64, L"APPLICATION_BTN_VIBRATE%d", index + 1);
    *duration = WORD(ReadKeyState(name, kDefaultDuration));
    StringCchPrintfW(name, 64, L"APPLICATION_BTN_MILLIVOLT%d", index + 1);
    *millivolt = WORD(ReadKeyState(name, kDefaultMillivolt) & 0xFFFF);
    Trace(L"ReadVibrationSetting(%d), Duration = %u, MilliVolt = %u \r\n", index, *duration, *millivolt);
    return 0;
}

int qorDevVibrate(int level) {
    if (ReadKeyState(L"UseService", 1) != 0) {
        wchar_t name[64];
        StringCchPrintfW(name, 64, L"APPLICATION_BTN_VIBRATE%d", level);
        HANDLE event = OpenLevelEvent(name);
        if (event == nullptr) {
            Trace(L"Open %s Failed ! \r\n", name);
            HANDLE service = StartService(L"qorDevService", 0);
            if (service == nullptr || service == INVALID_HANDLE_VALUE) {
                Trace(L"ActivateService(%s) - Failed ! ", L"qorDevService");
                return 1;
            }
            Trace(L"ActivateService(%s) - OK ! ", L"qorDevService");
            // The started service needs time to create its events before the second try; the
            // calling thread blocks for these 200 ms.
            Sleep(200);
            event = OpenLevelEvent(name);
            if (event == nullptr) {
                Trace(L"Open %s Failed again ! \r\n", name);
                return 1;
            }
            Trace(L"Open %s again OK ! \r\n", name);
        } else {
            Trace(L"Open %s OK ! \r\n", name);
        }
        // Setting the event is the whole request. Nothing waits for the pulse, so 0 means
        // signalled, not finished.
        SetEvent(event);
        CloseHandle(event);
        return 0;
    }
    if (level < 1 || level > 6) {
        Trace(L"qorDevVibrate(%d) - SMDERR_INVALID_PARAM \r\n", level);
        return 2;
    }
    WORD duration = 0;
    WORD millivolt = 0;
    ReadVibrationSetting(level - 1, &duration, &millivolt);
    return qorDevVibrateEx(duration, millivolt);
}

int qorDevVibrateEx(WORD duration, WORD millivolt) {
    DWORD useService = ReadKeyState(L"UseService", 1);
    if (useService != 0) {
        Trace(L"qorDevVibrateEx() - Use service! Call qorDevVibrate(). Flag: %u, Vibrate_Level: %d",
              useService, kServiceLevel);
        // The caller's duration and voltage are dropped on this route, since a named event carries
        // no values; the fixed level is used in their place.
        return qorDevVibrate(kServiceLevel);
    }
    Trace(L"qorDevVibrateEx() - wDuration = %u, wMillivolt = %u \r\n", duration, millivolt);
    if (millivolt < 2600 || millivolt > 3400) {
        Trace(L"qorDevVibrateEx() - SMDERR_INVALID_PARAM \r\n");
        return 2;
    }
    HANDLE vibrator =
        CreateFileW(L"LED1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (vibrator == INVALID_HANDLE_VALUE) {
        Trace(L"Open LED1 handle failed ! \r\n");
        return 1;
    }
    // The voltage goes in the high word and the duration in the low word: 50 ms at 3000 mV gives
    // 3000 * 65536 + 50 = 196608050.
    DWORD input = DWORD(duration) + DWORD(millivolt) * 65536;
    DWORD begin = GetTickCount();
    bool sent = SendDeviceControl(vibrator, kVibratorIoctl, &input, sizeof(input));
    DWORD end = GetTickCount();
    Trace(L"DeviceIOControl return %d, dwReturnSize = %u, Begin Vibrate: %d, End Vibrate: %d \r\n",
          sent ? 1 : 0, 0u, int(begin), int(end));
    CloseHandle(vibrator);
    return 0;
}
