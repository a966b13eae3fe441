// FILETIME (100 ns since 1601) against host time.
#pragma once

#include <cstdint>

#include "handset/base.h"

namespace hs {

// Converts host nanoseconds since 1970 to FILETIME and back through one 64-bit tick count, shifted
// by this epoch.
constexpr int64_t kFileTimeUnixEpoch = 116444736000000000LL;  // 1970-01-01 in 100 ns units

inline FILETIME FileTimeFromTicks(uint64_t ticks) {
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}
inline uint64_t TicksFromFileTime(const FILETIME& ft) {
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
// The division truncates toward zero: 199 ns gives one tick after 1970, -199 ns one before.
inline FILETIME FileTimeFromUnixNs(int64_t ns) {
    return FileTimeFromTicks(static_cast<uint64_t>(ns / 100 + kFileTimeUnixEpoch));
}
// The result fits 64 bits only within about 292 years of 1970.
inline int64_t UnixNsFromFileTime(const FILETIME& ft) {
    return (static_cast<int64_t>(TicksFromFileTime(ft)) - kFileTimeUnixEpoch) * 100;
}

}  // namespace hs
