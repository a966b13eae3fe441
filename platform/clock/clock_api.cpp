// The platform's time functions over the handset's shared clock.
#include <cstring>

#include "clock_state.h"
#include "handset/clock.h"
#include "handset/host/clock.h"
#include "handset/host/filetime.h"

using hs::clock::ClockRecord;

namespace {
// The largest count that still fits a signed 64-bit number, in which the clock does its
// arithmetic.
constexpr uint64_t kMaxFileTime = 0x7FFFFFFFFFFFFFFFull;

// Always returns FALSE, so a refusal can set its error and return in one statement.
BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Refuses a file time with its top bit set, which would turn negative as int64_t; *ticks is then
// left unwritten.
bool TicksOf(const FILETIME* ft, int64_t* ticks) {
    uint64_t value = hs::TicksFromFileTime(*ft);
    if (value > kMaxFileTime) return false;
    *ticks = static_cast<int64_t>(value);
    return true;
}

bool SetUtc(int64_t utc) {
    return hs::clock::UpdateState([&](ClockRecord& r) {
        // The host's time is read inside the callback, once the lock is held, so waiting for the
        // lock does not push the clock ahead. With the host at 1000 and 400 wanted, the offset
        // becomes -600, and at host time 1010 the clock reads 410.
        r.offset = utc - hs::clock::HostUtc();
        return true;
    });
}

// Keeps at most 31 characters and zeroes the rest, so the name always ends in a null and whatever
// followed the caller's terminator does not reach the shared record.
void CopyName(WCHAR (&to)[32], const WCHAR (&from)[32]) {
    std::memset(to, 0, sizeof to);
    for (size_t i = 0; i < 31 && from[i]; ++i) to[i] = from[i];
}
}  // namespace

namespace hs::clock {

namespace {
// The clock stops at the last second of 9999: the times the handset reads back are times it
// can be set to.
int64_t Held(int64_t ticks) {
    // Worked out once, on first use. The third field is the day of the week, left at 0.
    static const int64_t last = [] {
        int64_t t = 0;
        TicksFromSystemTime(SYSTEMTIME{9999, 12, 0, 31, 23, 59, 59, 0}, &t);
        return t;
    }();
    return ticks < last ? ticks : last;
}
}  // namespace

int64_t NowUtc() {
    return Held(HostUtc() + ReadState().offset);
}

// Offset and zone come from one record, so a change made meanwhile cannot mix an old offset with a
// new zone. The limit is applied after the conversion, so local time stops at the same reading as
// UTC.
int64_t NowLocal() {
    ClockRecord r = ReadState();
    return Held(UtcToLocal(r.tz, HostUtc() + r.offset));
}

}  // namespace hs::clock

extern "C" void GetSystemTime(LPSYSTEMTIME lpSystemTime) {
    if (lpSystemTime) hs::clock::SystemTimeFromTicks(hs::clock::NowUtc(), lpSystemTime);
}

extern "C" void GetLocalTime(LPSYSTEMTIME lpSystemTime) {
    if (lpSystemTime) hs::clock::SystemTimeFromTicks(hs::clock::NowLocal(), lpSystemTime);
}

extern "C" void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime) {
    if (lpSystemTimeAsFileTime) *lpSystemTimeAsFileTime = hs::FileTimeFromTicks(hs::clock::NowUtc());
}

extern "C" BOOL SetSystemTime(const SYSTEMTIME* lpSystemTime) {
    int64_t utc;
    if (!lpSystemTime || !hs::clock::TicksFromSystemTime(*lpSystemTime, &utc))
        return Fail(ERROR_INVALID_PARAMETER);
    // A failure here already has its last error from UpdateState.
    return SetUtc(utc) ? TRUE : FALSE;
}

// The local time is taken by the zone's rules at that time, so that the clock reads what was set
// even when it was set across a change between standard and daylight time.
extern "C" BOOL SetLocalTime(const SYSTEMTIME* lpSystemTime) {
    int64_t local;
    if (!lpSystemTime || !hs::clock::TicksFromSystemTime(*lpSystemTime, &local))
        return Fail(ERROR_INVALID_PARAMETER);
    bool ok = hs::clock::UpdateState([&](ClockRecord& r) {
        // The zone is taken from the record under the lock, so a zone change just before this one
        // is respected.
        r.offset = hs::clock::LocalToUtc(r.tz, local) - hs::clock::HostUtc();
        return true;
    });
    return ok ? TRUE : FALSE;
}

extern "C" DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION lpTimeZoneInformation) {
    if (!lpTimeZoneInformation) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return TIME_ZONE_ID_INVALID;
    }
    ClockRecord r = hs::clock::ReadState();
    *lpTimeZoneInformation = r.tz;
    // A zone without switching rules is neither in standard nor in daylight time.
    if (!hs::clock::HasDaylightRules(r.tz)) return TIME_ZONE_ID_UNKNOWN;
    // The season follows the handset's own date, not the host's.
    return hs::clock::IsDaylightAt(r.tz, hs::clock::HostUtc() + r.offset) ? TIME_ZONE_ID_DAYLIGHT
                                                                          : TIME_ZONE_ID_STANDARD;
}

extern "C" BOOL SetTimeZoneInformation(const TIME_ZONE_INFORMATION* lpTimeZoneInformation) {
    if (!lpTimeZoneInformation || !hs::clock::ValidTimeZone(*lpTimeZoneInformation)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    // Works on a copy, since the caller's names may lack a terminator.
    TIME_ZONE_INFORMATION tz = *lpTimeZoneInformation;
    CopyName(tz.StandardName, lpTimeZoneInformation->StandardName);
    CopyName(tz.DaylightName, lpTimeZoneInformation->DaylightName);
    bool ok = hs::clock::UpdateState([&](ClockRecord& r) {
        // The offset stays, so UTC runs on and only local time moves: from UTC to a Bias of -60,
        // 10:00 becomes 11:00.
        r.tz = tz;
        return true;
    });
    return ok ? TRUE : FALSE;
}

extern "C" BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime) {
    int64_t ticks;
    if (!lpFileTime || !lpSystemTime || !TicksOf(lpFileTime, &ticks)) return Fail(ERROR_INVALID_PARAMETER);
    return hs::clock::SystemTimeFromTicks(ticks, lpSystemTime) ? TRUE : Fail(ERROR_INVALID_PARAMETER);
}

extern "C" BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime) {
    int64_t ticks;
    if (!lpSystemTime || !lpFileTime || !hs::clock::TicksFromSystemTime(*lpSystemTime, &ticks)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    *lpFileTime = hs::FileTimeFromTicks(static_cast<uint64_t>(ticks));
    return TRUE;
}

// Both directions use the zone's rules at the time converted, not the bias in force now.
extern "C" BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime) {
    int64_t utc;
    if (!lpFileTime || !lpLocalFileTime || !TicksOf(lpFileTime, &utc)) return Fail(ERROR_INVALID_PARAMETER);
    int64_t local = hs::clock::UtcToLocal(hs::clock::ReadState().tz, utc);
    // A time close to zero can fall below it: 0 ticks in a zone with Bias 300 gives minus 300
    // minutes, which no file time can hold.
    if (local < 0 || static_cast<uint64_t>(local) > kMaxFileTime) return Fail(ERROR_INVALID_PARAMETER);
    *lpLocalFileTime = hs::FileTimeFromTicks(static_cast<uint64_t>(local));
    return TRUE;
}

extern "C" BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime) {
    int64_t local;
    if (!lpLocalFileTime || !lpFileTime || !TicksOf(lpLocalFileTime, &local))
        return Fail(ERROR_INVALID_PARAMETER);
    // An hour that occurs twice maps to its first pass, so the round trip is not exact there. In
    // Central Europe 01:30 UTC on 27 October 2024 is 02:30 local, which comes back as 00:30 UTC.
    int64_t utc = hs::clock::LocalToUtc(hs::clock::ReadState().tz, local);
    if (utc < 0 || static_cast<uint64_t>(utc) > kMaxFileTime) return Fail(ERROR_INVALID_PARAMETER);
    *lpFileTime = hs::FileTimeFromTicks(static_cast<uint64_t>(utc));
    return TRUE;
}

// Compares the full 64 bits unsigned, so a value with the top bit set sorts last rather than
// first. Both pointers are read without a null check.
extern "C" LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2) {
    uint64_t a = hs::TicksFromFileTime(*lpFileTime1), b = hs::TicksFromFileTime(*lpFileTime2);
    return a < b ? -1 : a > b ? 1 : 0;
}
