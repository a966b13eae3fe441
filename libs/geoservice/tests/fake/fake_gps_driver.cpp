// The fake GPS's entry points (geotestgps.dll): "GPD0:" answers the device state and positions,
// "GPS0:" records the reference-data control.
#include <cstring>

#include "fake_gps_driver.h"
#include "handset/devices.h"
#include "handset/gps_driver.h"
#include "handset/host/gps.h"

namespace {
FakeGpsState g_state;
// Each device has its own nonzero handle, since zero would mean failure. The entry points below do
// not look at the handle they are given.
constexpr DWORD_PTR kMultiplexer = 1, kDriver = 2;
}  // namespace

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

FAKE_EXPORT FakeGpsState* FakeGpsControl() {
    return &g_state;
}

FAKE_EXPORT DWORD_PTR GPD_Init(DWORD_PTR, LPCVOID) {
    return kMultiplexer;
}
FAKE_EXPORT BOOL GPD_Deinit(DWORD_PTR) {
    return TRUE;
}
FAKE_EXPORT DWORD_PTR GPD_Open(DWORD_PTR, DWORD, DWORD) {
    // Opens and closes are counted for "GPD0:" only, so a test can compare the two to find a
    // handle left open.
    ++g_state.opens;
    return kMultiplexer;
}
FAKE_EXPORT BOOL GPD_Close(DWORD_PTR) {
    ++g_state.closes;
    return TRUE;
}
FAKE_EXPORT BOOL GPD_IOControl(DWORD_PTR, DWORD code, PBYTE, DWORD, PBYTE out, DWORD outBytes,
                               PDWORD actual) {
    // A missing or too small buffer skips the block and ends at the last return, which is FALSE
    // for this control; the position control works the same way.
    if (code == hs::gps::kDeviceStateControl && out != nullptr && outBytes >= sizeof(GPS_DEVICE)) {
        GPS_DEVICE state{};
        state.dwVersion = GPS_VERSION_1;
        state.dwSize = sizeof state;
        state.dwServiceState = g_state.serviceState;
        state.dwDeviceState = g_state.serviceState;
        // Twelve bytes cover the five characters and the terminator. Without the multiplexer the
        // name stays empty, because the structure starts zeroed.
        if (g_state.multiplexer) std::memcpy(state.szGPSMultiplexPrefix, u"GPD0:", 12);
        std::memcpy(out, &state, sizeof state);
        if (actual) *actual = sizeof state;
        return TRUE;
    }
    if (code == hs::gps::kPositionControl && out != nullptr && outBytes >= sizeof(GPS_POSITION)) {
        // The step is added to the stored position, so it builds up: from 25.0 the first read
        // gives 25.001 and the second 25.002.
        if (g_state.countUp) g_state.position.dblLatitude += 0.001;
        ++g_state.reads;
        // Version and size are set on a copy, which leaves the test's scripted position without
        // them.
        GPS_POSITION position = g_state.position;
        position.dwVersion = GPS_VERSION_1;
        position.dwSize = sizeof position;
        std::memcpy(out, &position, sizeof position);
        if (actual) *actual = sizeof position;
        return TRUE;
    }
    // The two event controls succeed without doing anything; all other codes that get here fail.
    return code == hs::gps::kNewLocationEventControl || code == hs::gps::kStateEventControl;
}

FAKE_EXPORT DWORD_PTR GPS_Init(DWORD_PTR, LPCVOID) {
    return kDriver;
}
FAKE_EXPORT BOOL GPS_Deinit(DWORD_PTR) {
    return TRUE;
}
FAKE_EXPORT DWORD_PTR GPS_Open(DWORD_PTR, DWORD, DWORD) {
    return kDriver;
}
FAKE_EXPORT BOOL GPS_Close(DWORD_PTR) {
    return TRUE;
}
FAKE_EXPORT BOOL GPS_IOControl(DWORD_PTR, DWORD code, PBYTE in, DWORD inBytes, PBYTE, DWORD, PDWORD) {
    // A refused call changes neither the count nor the recorded input. Eight bytes is the size of
    // the two DWORDs copied below.
    if (code != IOCTL_GPS_DELETE_REFERENCE_DATA || in == nullptr || inBytes < 8) return FALSE;
    ++g_state.deletions;
    // Only the latest input is kept, while the count covers every accepted call.
    std::memcpy(g_state.deleteInput, in, 8);
    return TRUE;
}
