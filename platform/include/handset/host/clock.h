// The handset's clock as the tool and the rest of the layer use it. Times are FILETIME ticks
// (100 ns since 1601-01-01) held in int64_t.
//
// State: one record in the shared region's "clock" section (the offset of the handset's UTC
// from the host's UTC, and the time zone), read without a lock, written under a file lock and
// kept in <root>/clock.ini so that it survives a new region.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "handset/clock.h"

namespace hs::clock {

// An auto-reset event set after each change of the handset's time or time zone.
inline constexpr wchar_t kClockChangedEvent[] = L"Handset.ClockChanged";

constexpr int64_t kTicksPerMs = 10'000;
constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kTicksPerMinute = 60 * kTicksPerSecond;
constexpr int64_t kTicksPerDay = 86'400 * kTicksPerSecond;

// The handset's time now.
int64_t NowUtc();
int64_t NowLocal();

// The calendar, validated: a SYSTEMTIME of the years 1601 to 30827 with every field in range
// (wDayOfWeek is ignored on the way in and filled in on the way out); ticks from 0 to INT64_MAX.
bool TicksFromSystemTime(const SYSTEMTIME& time, int64_t* ticks);
bool SystemTimeFromTicks(int64_t ticks, SYSTEMTIME* time);

// Time-zone rules on an explicit zone; the API applies them to the handset's zone.
// A zone is valid with no daylight rules (both wMonth 0) or with both rules in the
// day-in-month form: wYear 0, wMonth 1-12, wDayOfWeek 0-6, wDay 1-5 (5: the last such day).
bool ValidTimeZone(const TIME_ZONE_INFORMATION& tz);
bool HasDaylightRules(const TIME_ZONE_INFORMATION& tz);
bool IsDaylightAt(const TIME_ZONE_INFORMATION& tz, int64_t utc);
int64_t UtcToLocal(const TIME_ZONE_INFORMATION& tz, int64_t utc);
// A local time that happens twice (the hour daylight time ends) is taken as the earlier; one
// that never happens (the hour daylight time starts) as standard time.
int64_t LocalToUtc(const TIME_ZONE_INFORMATION& tz, int64_t local);
// The zone a new handset starts with: UTC, no daylight time.
TIME_ZONE_INFORMATION DefaultTimeZone();

// "YYYY-MM-DDTHH:MM:SS", as the tool reads and prints local times. Parsing is strict and
// validates the date.
std::string FormatIsoTime(const SYSTEMTIME& time);
bool ParseIsoTime(std::string_view text, SYSTEMTIME* time);

// Where the clock's state is kept: <root>/clock.ini.
std::string StatePath();

}  // namespace hs::clock
