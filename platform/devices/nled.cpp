// The notification-LED calls of every process, answered by "LED1:" of the device host.
#include "handset/nled.h"

#include <cstring>

#include "handset/host/devices.h"
#include "windows.h"

namespace {

// Lets a check set the last error and fail in a single return statement.
BOOL Refuse(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Opens the device for one request and closes it again, so no handle is kept between calls.
BOOL CallLeds(DWORD control, const void* in, DWORD inBytes, void* out, DWORD outBytes) {
    HANDLE leds = CreateFileW(L"LED1:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (leds == INVALID_HANDLE_VALUE) return FALSE;
    DWORD done = 0;
    const BOOL ok =
        DeviceIoControl(leds, control, const_cast<void*>(in), inBytes, out, outBytes, &done, nullptr);
    // Saved before CloseHandle, which may change the last error; the caller should see why the
    // request failed.
    const DWORD error = GetLastError();
    CloseHandle(leds);
    if (!ok) SetLastError(error);
    return ok;
}

}  // namespace

// The count and the supported features are answered here without the device; only the settings are
// asked of it. For the last two, pOutput is also input: its LedNum chooses the LED.
extern "C" BOOL NLedGetDeviceInfo(UINT nInfoId, void* pOutput) {
    if (!pOutput) return Refuse(ERROR_INVALID_PARAMETER);
    switch (nInfoId) {
        case NLED_COUNT_INFO_ID:
            static_cast<NLED_COUNT_INFO*>(pOutput)->cLeds = hs::devices::kLedCount;
            return TRUE;
        case NLED_SUPPORTS_INFO_ID: {
            auto* supports = static_cast<NLED_SUPPORTS_INFO*>(pOutput);
            // Read before the structure is cleared below, which would wipe the caller's choice.
            const UINT number = supports->LedNum;
            if (number >= hs::devices::kLedCount) return Refuse(ERROR_INVALID_PARAMETER);
            *supports = {};
            supports->LedNum = number;
            // The last LED is the vibrator and gets -1; with two LEDs, number 0 gets 1000 and
            // number 1 gets -1.
            supports->lCycleAdjust = number == hs::devices::kLedCount - 1 ? -1 : 1000;
            return TRUE;
        }
        case NLED_SETTINGS_INFO_ID: {
            auto* settings = static_cast<NLED_SETTINGS_INFO*>(pOutput);
            const DWORD number = settings->LedNum;
            if (number >= hs::devices::kLedCount) return Refuse(ERROR_INVALID_PARAMETER);
            // A local result keeps the caller's structure unchanged when the request fails.
            NLED_SETTINGS_INFO read{};
            if (!CallLeds(hs::devices::kLedGetControl, &number, sizeof number, &read, sizeof read))
                return FALSE;
            *settings = read;
            return TRUE;
        }
        default:
            return Refuse(ERROR_INVALID_PARAMETER);
    }
}

extern "C" BOOL NLedSetDevice(UINT nDeviceId, void* pInput) {
    if (nDeviceId != NLED_SETTINGS_INFO_ID || !pInput) return Refuse(ERROR_INVALID_PARAMETER);
    NLED_SETTINGS_INFO settings;
    // The values checked below are the very ones sent, whatever happens to the caller's memory
    // meanwhile. The ranges are those the driver applies, so a bad setting is refused without
    // opening the device.
    std::memcpy(&settings, pInput, sizeof settings);
    if (settings.LedNum >= hs::devices::kLedCount || settings.OffOnBlink < 0 || settings.OffOnBlink > 2)
        return Refuse(ERROR_INVALID_PARAMETER);
    return CallLeds(hs::devices::kLedSetControl, &settings, sizeof settings, nullptr, 0);
}
