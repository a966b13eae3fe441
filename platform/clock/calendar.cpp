// The proleptic Gregorian calendar of SYSTEMTIME against FILETIME ticks.
#include <cstdio>

#include "calendar.h"
#include "handset/host/clock.h"

namespace hs::clock {

namespace {
// Days since 1970-01-01 of a civil date, for any year (H. Hinnant's algorithm).
constexpr int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // January and February count as months of the year before, which puts the leap day at the end
    // of the year.
    y -= m <= 2;
    // Rounds down for negative years too: -1 gives era -1, where plain division would give 0.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Days are counted from 1 March as 0. April is month 1 in this count and starts at (153 * 1 +
    // 2) / 5 = 31.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

constexpr int64_t kDays1601 = DaysFromCivil(1601, 1, 1);

bool IsLeapYear(unsigned y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}
}  // namespace

unsigned DaysInMonth(unsigned year, unsigned month) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12, since it indexes the table without a check.
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1601-01-01; 1601-01-01 was a Monday.
int64_t DaysSince1601(unsigned year, unsigned month, unsigned day) {
    return DaysFromCivil(year, month, day) - kDays1601;
}
unsigned DayOfWeek(int64_t daysSince1601) {
    return static_cast<unsigned>((daysSince1601 + 1) % 7);
}

bool TicksFromSystemTime(const SYSTEMTIME& t, int64_t* ticks) {
    // The month is tested before DaysInMonth uses it as an index, so the order of these tests
    // matters. wDayOfWeek is ignored, and *ticks is not written on failure.
    if (t.wYear < 1601 || t.wYear > 30827 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 ||
        t.wDay > DaysInMonth(t.wYear, t.wMonth) || t.wHour > 23 || t.wMinute > 59 || t.wSecond > 59 ||
        t.wMilliseconds > 999) {
        return false;
    }
    int64_t seconds =
        DaysSince1601(t.wYear, t.wMonth, t.wDay) * 86400 + t.wHour * 3600 + t.wMinute * 60 + t.wSecond;
    *ticks = seconds * kTicksPerSecond + t.wMilliseconds * kTicksPerMs;
    return true;
}

bool SystemTimeFromTicks(int64_t ticks, SYSTEMTIME* t) {
    if (ticks < 0) return false;
    int64_t days = ticks / kTicksPerDay;
    int64_t rest = ticks % kTicksPerDay;
    // Civil date from days since 1970 (the inverse of DaysFromCivil).
    int64_t z = days + kDays1601 + 719468;
    // Ticks are not negative here, so z is at least 584694 and plain division needs no correction.
    const int64_t era = z / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. The last day of an era, 146096, gives
    // (146096 - 100 + 4 - 1) / 365 = 399, not 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    // Months run from March as 0, so 10 and 11 become January and February, and the next line
    // gives these two their year back.
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const int64_t y = yoe + era * 400 + (m <= 2);

    t->wYear = static_cast<WORD>(y);
    t->wMonth = static_cast<WORD>(m);
    t->wDay = static_cast<WORD>(d);
    t->wDayOfWeek = static_cast<WORD>(DayOfWeek(days));
    t->wHour = static_cast<WORD>(rest / (3600 * kTicksPerSecond));
    t->wMinute = static_cast<WORD>(rest / kTicksPerMinute % 60);
    t->wSecond = static_cast<WORD>(rest / kTicksPerSecond % 60);
    t->wMilliseconds = static_cast<WORD>(rest / kTicksPerMs % 1000);
    return true;
}

// Milliseconds are dropped. A year above 9999 takes five digits, and ParseIsoTime refuses the
// longer text.
std::string FormatIsoTime(const SYSTEMTIME& t) {
    char text[48];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond);
    return text;
}

bool ParseIsoTime(std::string_view text, SYSTEMTIME* time) {
    static constexpr std::string_view kPattern = "dddd-dd-ddTdd:dd:dd";
    if (text.size() != kPattern.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        bool digit = text[i] >= '0' && text[i] <= '9';
        if (kPattern[i] == 'd' ? !digit : text[i] != kPattern[i]) return false;
    }
    auto number = [&](size_t at, size_t len) {
        WORD value = 0;
        for (size_t i = at; i < at + len; ++i) value = static_cast<WORD>(value * 10 + (text[i] - '0'));
        return value;
    };
    SYSTEMTIME t{};
    t.wYear = number(0, 4);
    t.wMonth = number(5, 2);
    t.wDay = number(8, 2);
    t.wHour = number(11, 2);
    t.wMinute = number(14, 2);
    t.wSecond = number(17, 2);
    int64_t ticks;
    // Digits in the right places may still be no date: "2023-02-30T00:00:00" passes the pattern
    // and is turned down here, with *time left unwritten.
    if (!TicksFromSystemTime(t, &ticks)) return false;
    // Converting back fills in wDayOfWeek, which the text does not carry.
    SystemTimeFromTicks(ticks, time);
    return true;
}

}  // namespace hs::clock
