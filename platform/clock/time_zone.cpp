// Time-zone rules: the bias in force at an instant, and local time against UTC.
#include <algorithm>
#include <cstring>
#include <limits>

#include "calendar.h"
#include "handset/host/clock.h"

namespace hs::clock {

namespace {
constexpr LONG kMaxBiasMinutes = 24 * 60;

int64_t AddTicks(int64_t a, int64_t b) {
    int64_t sum;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
    return sum;
}

int64_t Minutes(LONG minutes) {
    return static_cast<int64_t>(minutes) * kTicksPerMinute;
}

bool ValidRule(const SYSTEMTIME& r) {
    return r.wYear == 0 && r.wMonth >= 1 && r.wMonth <= 12 && r.wDayOfWeek <= 6 && r.wDay >= 1 &&
           r.wDay <= 5 && r.wHour <= 23 && r.wMinute <= 59 && r.wSecond <= 59 && r.wMilliseconds <= 999;
}

// The local time of a day-in-month rule in `year`: the wDay-th wDayOfWeek of wMonth (5: the last).
int64_t TransitionInYear(unsigned year, const SYSTEMTIME& r) {
    unsigned first = DayOfWeek(DaysSince1601(year, r.wMonth, 1));
    unsigned day = 1 + (r.wDayOfWeek + 7 - first) % 7 + (r.wDay - 1u) * 7;
    while (day > DaysInMonth(year, r.wMonth)) day -= 7;
    int64_t seconds =
        DaysSince1601(year, r.wMonth, day) * 86400 + r.wHour * 3600 + r.wMinute * 60 + r.wSecond;
    return seconds * kTicksPerSecond + r.wMilliseconds * kTicksPerMs;
}

void CopyName(WCHAR (&to)[32], const wchar_t* from) {
    std::memset(to, 0, sizeof to);
    for (size_t i = 0; i < 31 && from[i]; ++i) to[i] = from[i];
}
}  // namespace

bool HasDaylightRules(const TIME_ZONE_INFORMATION& tz) {
    return tz.StandardDate.wMonth != 0 && tz.DaylightDate.wMonth != 0;
}

bool ValidTimeZone(const TIME_ZONE_INFORMATION& tz) {
    for (LONG bias : {tz.Bias, tz.StandardBias, tz.DaylightBias}) {
        if (bias < -kMaxBiasMinutes || bias > kMaxBiasMinutes) return false;
    }
    if (tz.StandardDate.wMonth == 0 && tz.DaylightDate.wMonth == 0) return true;
    return ValidRule(tz.StandardDate) && ValidRule(tz.DaylightDate);
}

bool IsDaylightAt(const TIME_ZONE_INFORMATION& tz, int64_t utc) {
    if (!HasDaylightRules(tz)) return false;
    int64_t standardOffset = Minutes(tz.Bias + tz.StandardBias);
    int64_t daylightOffset = Minutes(tz.Bias + tz.DaylightBias);
    SYSTEMTIME local;
    if (!SystemTimeFromTicks(std::max<int64_t>(0, AddTicks(utc, -standardOffset)), &local)) return false;
    // Daylight time starts at a standard local time and ends at a daylight local time.
    int64_t start = TransitionInYear(local.wYear, tz.DaylightDate) + standardOffset;
    int64_t end = TransitionInYear(local.wYear, tz.StandardDate) + daylightOffset;
    if (start < end) return utc >= start && utc < end;
    return utc >= start || utc < end;  // the southern half: daylight time spans the new year
}

int64_t UtcToLocal(const TIME_ZONE_INFORMATION& tz, int64_t utc) {
    // Without rules only Bias counts, as the platform reports such a zone's time as unknown.
    if (!HasDaylightRules(tz)) return AddTicks(utc, -Minutes(tz.Bias));
    LONG extra = IsDaylightAt(tz, utc) ? tz.DaylightBias : tz.StandardBias;
    return AddTicks(utc, -Minutes(tz.Bias + extra));
}

int64_t LocalToUtc(const TIME_ZONE_INFORMATION& tz, int64_t local) {
    if (!HasDaylightRules(tz)) return AddTicks(local, Minutes(tz.Bias));
    int64_t asStandard = AddTicks(local, Minutes(tz.Bias + tz.StandardBias));
    int64_t asDaylight = AddTicks(local, Minutes(tz.Bias + tz.DaylightBias));
    bool standardFits = !IsDaylightAt(tz, asStandard);
    bool daylightFits = IsDaylightAt(tz, asDaylight);
    if (standardFits && daylightFits) return std::min(asStandard, asDaylight);
    return daylightFits ? asDaylight : asStandard;
}

TIME_ZONE_INFORMATION DefaultTimeZone() {
    TIME_ZONE_INFORMATION tz{};
    CopyName(tz.StandardName, L"Coordinated Universal Time");
    CopyName(tz.DaylightName, L"Coordinated Universal Time");
    return tz;
}

}  // namespace hs::clock
