// The self-test part of the built-in "GPS0:" (handset/host/gps_selftest.h).
#pragma once

#include <cstdint>

#include "handset/base.h"

namespace hs::devices {

// Whether the handset's settings make opening "GPS0:" fail now.
bool GpsSelfTestRefusesOpen();
// Records the call of `code`; true when it is a self-test code, with *result what the caller gets.
bool GpsSelfTestControl(DWORD code, const uint8_t* in, DWORD inBytes, uint8_t* out, DWORD outBytes,
                        DWORD* actual, DWORD* result);

}  // namespace hs::devices
