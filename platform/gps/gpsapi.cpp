// The GPSAPI of every process: calls of the intermediate driver "GPD0:" in the device host.
#include "handset/gpsapi.h"

#include <cstdint>

#include "handset/host/gps.h"
#include "windows.h"

namespace {

constexpr wchar_t kMultiplexer[] = L"GPD0:";

// Call it only after a failure: it keeps a failed call that set no error code from being reported
// as ERROR_SUCCESS.
DWORD LastErrorOr(DWORD fallback) {
    const DWORD error = GetLastError();
    return error != ERROR_SUCCESS ? error : fallback;
}

// Hands the driver an event of this process to set; the handle travels as 4 bytes.
bool Watch(HANDLE device, unsigned control, HANDLE event) {
    DWORD word = DWORD(uintptr_t(event));
    return DeviceIoControl(device, control, &word, sizeof word, nullptr, 0, nullptr, nullptr) != FALSE;
}

}  // namespace

// Either event may be null, and is then not registered. Failure is a null handle, not
// INVALID_HANDLE_VALUE, with the reason in the last error. The caller owns the handle and gives it
// back through GPSCloseDevice.
extern "C" HANDLE GPSOpenDevice(HANDLE hNewLocationData, HANDLE hDeviceStateChange, const WCHAR* szDeviceName,
                                DWORD dwFlags) {
    if (szDeviceName || dwFlags) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HANDLE device = CreateFileW(kMultiplexer, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (device == INVALID_HANDLE_VALUE) return nullptr;
    if ((hNewLocationData && !Watch(device, hs::gps::kNewLocationEventControl, hNewLocationData)) ||
        (hDeviceStateChange && !Watch(device, hs::gps::kStateEventControl, hDeviceStateChange))) {
        // Read before CloseHandle, which may change the last error, and set again after it.
        const DWORD error = LastErrorOr(ERROR_INVALID_HANDLE);
        CloseHandle(device);
        SetLastError(error);
        return nullptr;
    }
    return device;
}

extern "C" DWORD GPSCloseDevice(HANDLE hGPSDevice) {
    return CloseHandle(hGPSDevice) ? ERROR_SUCCESS : LastErrorOr(ERROR_INVALID_HANDLE);
}

// The caller must fill in dwVersion and dwSize beforehand. The maximum age goes to the driver as
// the input of the request, and errors come back as the return value.
extern "C" DWORD GPSGetPosition(HANDLE hGPSDevice, GPS_POSITION* pGPSPosition, DWORD dwMaximumAge,
                                DWORD dwFlags) {
    if (!pGPSPosition || dwFlags || pGPSPosition->dwVersion != GPS_VERSION_1 ||
        pGPSPosition->dwSize != sizeof(GPS_POSITION))
        return ERROR_INVALID_PARAMETER;
    // The answer lands in a local first, so the caller's structure stays untouched unless a
    // complete one arrives.
    GPS_POSITION position{};
    DWORD bytes = 0;
    if (!DeviceIoControl(hGPSDevice, hs::gps::kPositionControl, &dwMaximumAge, sizeof dwMaximumAge, &position,
                         sizeof position, &bytes, nullptr))
        return LastErrorOr(ERROR_GEN_FAILURE);
    if (bytes != sizeof position) return ERROR_GEN_FAILURE;
    *pGPSPosition = position;
    return ERROR_SUCCESS;
}

extern "C" DWORD GPSGetDeviceState(GPS_DEVICE* pGPSDevice) {
    if (!pGPSDevice || pGPSDevice->dwVersion != GPS_VERSION_1 || pGPSDevice->dwSize != sizeof(GPS_DEVICE))
        return ERROR_INVALID_PARAMETER;
    // No handle is passed in, so the call opens one of its own for the single query, asking for
    // neither read nor write access.
    HANDLE device =
        CreateFileW(kMultiplexer, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (device == INVALID_HANDLE_VALUE) return LastErrorOr(ERROR_SERVICE_NOT_ACTIVE);
    GPS_DEVICE state{};
    DWORD bytes = 0;
    const BOOL ok = DeviceIoControl(device, hs::gps::kDeviceStateControl, nullptr, 0, &state, sizeof state,
                                    &bytes, nullptr);
    // Taken before CloseHandle for the same reason as in GPSOpenDevice.
    const DWORD error = ok ? ERROR_SUCCESS : LastErrorOr(ERROR_GEN_FAILURE);
    CloseHandle(device);
    if (error != ERROR_SUCCESS) return error;
    if (bytes != sizeof state) return ERROR_GEN_FAILURE;
    *pGPSDevice = state;
    return ERROR_SUCCESS;
}
