/*
 * Checks the time functions and the zone rules under them, from calendar arithmetic up to the
 * shared clock as threads and processes see it. Small builders make times and zones, and the two
 * tick helpers go through the public conversions, so results compare as plain numbers. The
 * daylight rule tests pass zones straight to the conversion functions, while the clock tests set
 * and read the shared record. Some tests expect a clock nobody has set, in UTC at the host's time,
 * so they depend on starting from fresh state. Readings of the running clock are compared with a
 * tolerance, since it moves on between setting and reading.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "handset/testing/child_process.h"
#include "handset/clock.h"
#include "handset/host/clock.h"
#include "handset/host/filetime.h"
#include "handset/host/text.h"
#include "handset/testing/handset_test.h"

namespace {

using hs::clock::kTicksPerMinute;
using hs::clock::kTicksPerSecond;

// The day of the week stays 0 whatever the date; converting to ticks does not depend on it.
SYSTEMTIME Time(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0, WORD ms = 0) {
    SYSTEMTIME t{};
    t.wYear = y;
    t.wMonth = mo;
    t.wDay = d;
    t.wHour = h;
    t.wMinute = mi;
    t.wSecond = s;
    t.wMilliseconds = ms;
    return t;
}

// A refused time is reported as a test failure and yields 0, because the conversion leaves ft
// untouched.
int64_t Ticks(const SYSTEMTIME& t) {
    FILETIME ft{};
    EXPECT_TRUE(SystemTimeToFileTime(&t, &ft)) << hs::clock::FormatIsoTime(t);
    return static_cast<int64_t>(hs::TicksFromFileTime(ft));
}

// The way back from Ticks; unlike Time, the result has its day of the week filled in.
SYSTEMTIME FromTicks(int64_t ticks) {
    FILETIME ft = hs::FileTimeFromTicks(static_cast<uint64_t>(ticks));
    SYSTEMTIME t{};
    EXPECT_TRUE(FileTimeToSystemTime(&ft, &t));
    return t;
}

// A day-in-month rule: the occurrence-th day of week of the month (5: the last), at hour:00.
SYSTEMTIME Rule(WORD month, WORD dayOfWeek, WORD occurrence, WORD hour) {
    SYSTEMTIME r{};
    r.wMonth = month;
    r.wDayOfWeek = dayOfWeek;
    r.wDay = occurrence;
    r.wHour = hour;
    return r;
}

// Biases are minutes to add to local time to get UTC, so zones east of it are negative. The
// default -60 is added to bias in daylight time: -60 becomes -120, two hours ahead of UTC. The
// standard rule comes before the daylight rule in the arguments.
TIME_ZONE_INFORMATION Zone(LONG bias, SYSTEMTIME standard, SYSTEMTIME daylight, LONG daylightBias = -60) {
    TIME_ZONE_INFORMATION tz{};
    tz.Bias = bias;
    tz.StandardDate = standard;
    tz.DaylightDate = daylight;
    tz.DaylightBias = daylightBias;
    return tz;
}

// Central Europe: daylight time from the last Sunday of March 02:00 to the last Sunday of October 03:00.
TIME_ZONE_INFORMATION CentralEurope() {
    // Each hour is what local clocks show just before the switch: 03:00 daylight time in October
    // and 02:00 standard time in March are both 01:00 UTC.
    TIME_ZONE_INFORMATION tz = Zone(-60, Rule(10, 0, 5, 3), Rule(3, 0, 5, 2));
    std::wcscpy(tz.StandardName, L"W. Europe Standard Time");
    std::wcscpy(tz.DaylightName, L"W. Europe Daylight Time");
    return tz;
}
// US Eastern: second Sunday of March to the first Sunday of November, both at 02:00.
TIME_ZONE_INFORMATION Eastern() {
    // The same local hour gives two UTC instants: 02:00 is 07:00 UTC when standard time ends and
    // 06:00 UTC when daylight time ends.
    return Zone(300, Rule(11, 0, 1, 2), Rule(3, 0, 2, 2));
}
// Sydney: daylight time from the first Sunday of October to the first Sunday of April.
TIME_ZONE_INFORMATION Sydney() {
    // Here the daylight rule falls later in the year than the standard rule, so daylight time runs
    // across the new year.
    return Zone(-600, Rule(4, 0, 1, 3), Rule(10, 0, 1, 2));
}

// Takes the time by value so that a test can pass a temporary, which the pointer parameter of
// SetLocalTime would not allow.
bool SetLocal(SYSTEMTIME t) {
    return SetLocalTime(&t);
}
bool SetUtc(SYSTEMTIME t) {
    return SetSystemTime(&t);
}

// One-sided, because the clock runs on after it is set but must not read earlier. For 12:00:00
// expected, 12:00:59 passes while 11:59:59 and 12:01:00 fail.
bool Near(int64_t actual, int64_t expected) {
    return actual >= expected && actual - expected < 60 * kTicksPerSecond;
}

TEST(Calendar, SystemTimeAndFileTimeAgreeAcrossLeapYears) {
    // The tick counts are written out, so an error that cancels itself in a round trip still
    // shows. The rows lie around leap days: 1900 has none, so its 28 February at 23:59:59.999 and
    // its 1 March are one millisecond, 10000 ticks, apart, while 2000 has one.
    struct Case {
        SYSTEMTIME time;
        uint64_t ticks;
        WORD dayOfWeek;
    } cases[] = {
        {Time(1601, 1, 1), 0, 1},
        {Time(1970, 1, 1), 116444736000000000ull, 4},
        {Time(1900, 2, 28, 23, 59, 59, 999), 94405823999990000ull, 3},
        {Time(1900, 3, 1), 94405824000000000ull, 4},
        {Time(2000, 2, 29, 12, 30, 15, 250), 125963010152500000ull, 2},
        {Time(2000, 3, 1), 125963424000000000ull, 3},
        {Time(2024, 2, 29, 6, 0, 0), 133536600000000000ull, 4},
        {Time(2024, 12, 31, 23, 59, 59, 999), 133801631999990000ull, 2},
        {Time(2100, 3, 1), 157520160000000000ull, 1},
        {Time(30827, 12, 31, 23, 59, 59, 999), 0x7FFF35F4F06C58F0ull, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hs::clock::FormatIsoTime(c.time));
        EXPECT_EQ(static_cast<uint64_t>(Ticks(c.time)), c.ticks);
        SYSTEMTIME back = FromTicks(static_cast<int64_t>(c.ticks));
        SYSTEMTIME expected = c.time;
        // Time leaves this field 0, so the expected day is put in before the whole structures are
        // compared.
        expected.wDayOfWeek = c.dayOfWeek;
        EXPECT_EQ(std::memcmp(&back, &expected, sizeof back), 0) << hs::clock::FormatIsoTime(back);
    }
    // Every day of four centuries survives the round trip.
    for (int64_t day = 0; day < 146097; ++day) {
        // 146097 days are one full cycle of the calendar, 400 times 365 plus 97 leap days. The
        // added 12345 seconds, 03:25:45, make the time of day take part as well.
        int64_t ticks = (day + 100000) * hs::clock::kTicksPerDay + 12345 * kTicksPerSecond;
        // Stops at the first bad day instead of reporting thousands.
        ASSERT_EQ(Ticks(FromTicks(ticks)), ticks);
    }
}

TEST(Calendar, InvalidTimesFailWithInvalidParameter) {
    // Each entry is wrong in one field, mostly by a single step past its limit; 1900 and 2100 are
    // there because century years not divisible by 400 have no 29 February.
    const SYSTEMTIME bad[] = {
        Time(1600, 12, 31),         Time(30828, 1, 1),
        Time(2023, 0, 1),           Time(2023, 13, 1),
        Time(2023, 1, 0),           Time(2023, 1, 32),
        Time(2023, 4, 31),          Time(2023, 2, 29),
        Time(1900, 2, 29),          Time(2100, 2, 29),
        Time(2023, 6, 1, 24),       Time(2023, 6, 1, 0, 60),
        Time(2023, 6, 1, 0, 0, 60), Time(2023, 6, 1, 0, 0, 0, 1000),
    };
    for (const SYSTEMTIME& t : bad) {
        // The sevens show whether a refused conversion wrote to its output.
        FILETIME ft{7, 7};
        // Cleared each time, so an error left by the previous entry cannot satisfy the check.
        SetLastError(0);
        EXPECT_FALSE(SystemTimeToFileTime(&t, &ft)) << t.wYear << "-" << t.wMonth << "-" << t.wDay;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        EXPECT_EQ(ft.dwLowDateTime, 7u);
    }
    FILETIME ft{};
    SYSTEMTIME t = Time(2023, 1, 1);
    EXPECT_FALSE(SystemTimeToFileTime(nullptr, &ft));
    EXPECT_FALSE(SystemTimeToFileTime(&t, nullptr));
    // The second field is the high half, so this sets bit 63, the smallest value that is refused.
    FILETIME negative{0, 0x80000000u};
    SetLastError(0);
    EXPECT_FALSE(FileTimeToSystemTime(&negative, &t));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // The largest accepted file time falls in year 30828, a year SystemTimeToFileTime refuses. The
    // two directions therefore have different upper limits.
    FILETIME largest{0xFFFFFFFFu, 0x7FFFFFFFu};
    ASSERT_TRUE(FileTimeToSystemTime(&largest, &t));
    EXPECT_EQ(t.wYear, 30828);
}

TEST(Calendar, IsoTimesParseStrictly) {
    SYSTEMTIME t{};
    ASSERT_TRUE(hs::clock::ParseIsoTime("2024-02-29T23:05:09", &t));
    EXPECT_EQ(hs::clock::FormatIsoTime(t), "2024-02-29T23:05:09");
    // The text holds no weekday and t started at zero, so the parser must have worked out Thursday
    // itself.
    EXPECT_EQ(t.wDayOfWeek, 4);
    // Besides impossible dates these cover the form: a space for the T, a one-digit month, a
    // trailing Z, missing seconds, and a sign where a digit belongs.
    for (const char* bad : {"2023-02-29T00:00:00", "2024-13-01T00:00:00", "2024-01-01T24:00:00",
                            "2024-01-01 00:00:00", "2024-1-01T00:00:00", "2024-01-01T00:00:00Z",
                            "2024-01-01T00:00", "", "1600-12-31T23:59:59", "+024-01-01T00:00:00"}) {
        EXPECT_FALSE(hs::clock::ParseIsoTime(bad, &t)) << bad;
    }
}

TEST(TimeZone, DaylightTimeSwitchesAtTheRulesInstants) {
    // Most switches are covered by two rows, the last second before and the first instant after,
    // so a rule that is off by a second or by an hour fails.
    struct Case {
        const char* zone;
        TIME_ZONE_INFORMATION tz;
        SYSTEMTIME utc;
        bool daylight;
        SYSTEMTIME local;
        bool repeated = false;  // the local time also happened an hour earlier, and maps back there
    } cases[] = {
        // Central Europe, 2024: on at 01:00 UTC on 31 March, off at 01:00 UTC on 27 October.
        {"CET", CentralEurope(), Time(2024, 3, 31, 0, 59, 59), false, Time(2024, 3, 31, 1, 59, 59)},
        {"CET", CentralEurope(), Time(2024, 3, 31, 1, 0, 0), true, Time(2024, 3, 31, 3, 0, 0)},
        {"CET", CentralEurope(), Time(2024, 10, 27, 0, 59, 59), true, Time(2024, 10, 27, 2, 59, 59)},
        {"CET", CentralEurope(), Time(2024, 10, 27, 1, 0, 0), false, Time(2024, 10, 27, 2, 0, 0), true},
        {"CET", CentralEurope(), Time(2024, 12, 31, 23, 30), false, Time(2025, 1, 1, 0, 30)},
        // US Eastern, 2023: on at 07:00 UTC on 12 March, off at 06:00 UTC on 5 November.
        {"EST", Eastern(), Time(2023, 3, 12, 6, 59, 59), false, Time(2023, 3, 12, 1, 59, 59)},
        {"EST", Eastern(), Time(2023, 3, 12, 7, 0, 0), true, Time(2023, 3, 12, 3, 0, 0)},
        {"EST", Eastern(), Time(2023, 11, 5, 5, 59, 59), true, Time(2023, 11, 5, 1, 59, 59)},
        {"EST", Eastern(), Time(2023, 11, 5, 6, 0, 0), false, Time(2023, 11, 5, 1, 0, 0), true},
        // Sydney: daylight time across the new year, off on 7 April 2024 (16:00 UTC the day before).
        {"AEST", Sydney(), Time(2024, 1, 1, 0, 0), true, Time(2024, 1, 1, 11, 0)},
        {"AEST", Sydney(), Time(2024, 4, 6, 15, 59, 59), true, Time(2024, 4, 7, 2, 59, 59)},
        {"AEST", Sydney(), Time(2024, 4, 6, 16, 0, 0), false, Time(2024, 4, 7, 2, 0, 0), true},
        {"AEST", Sydney(), Time(2024, 7, 1, 0, 0), false, Time(2024, 7, 1, 10, 0)},
        {"AEST", Sydney(), Time(2024, 10, 5, 16, 0), true, Time(2024, 10, 6, 3, 0)},
        // "Last Sunday" in a February of four Sundays and of five.
        {"Feb", Zone(0, Rule(6, 0, 1, 0), Rule(2, 0, 5, 0)), Time(2023, 2, 25, 23), false,
         Time(2023, 2, 25, 23)},
        {"Feb", Zone(0, Rule(6, 0, 1, 0), Rule(2, 0, 5, 0)), Time(2023, 2, 26, 0), true,
         Time(2023, 2, 26, 1)},
        {"Feb", Zone(0, Rule(6, 0, 1, 0), Rule(2, 0, 5, 0)), Time(2032, 2, 28, 23), false,
         Time(2032, 2, 28, 23)},
        {"Feb", Zone(0, Rule(6, 0, 1, 0), Rule(2, 0, 5, 0)), Time(2032, 2, 29, 0), true,
         Time(2032, 2, 29, 1)},
        // No rules: only Bias counts.
        {"UTC+5:30", Zone(-330, {}, {}), Time(2024, 6, 1, 20, 0), false, Time(2024, 6, 2, 1, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " at " + hs::clock::FormatIsoTime(c.utc));
        // Guards the table itself: a zone the clock would refuse proves nothing about the
        // conversions.
        ASSERT_TRUE(hs::clock::ValidTimeZone(c.tz));
        int64_t utc = Ticks(c.utc);
        EXPECT_EQ(hs::clock::IsDaylightAt(c.tz, utc), c.daylight);
        int64_t local = hs::clock::UtcToLocal(c.tz, utc);
        EXPECT_EQ(hs::clock::FormatIsoTime(FromTicks(local)), hs::clock::FormatIsoTime(c.local));
        // In the repeated hour the way back picks the first pass: 01:00 UTC on 27 October reads
        // 02:00 local, which maps to 00:00 UTC. The 60 minutes hold because every zone with rules
        // in the table shifts by one hour.
        EXPECT_EQ(hs::clock::LocalToUtc(c.tz, local), c.repeated ? utc - 60 * kTicksPerMinute : utc);
    }
}

// Neither time here has a single answer, so the test fixes which one is chosen. The skipped 02:30
// does not survive a round trip: it becomes 01:30 UTC, which local clocks show as 03:30.
TEST(TimeZone, LocalTimesAroundTheSwitches) {
    TIME_ZONE_INFORMATION tz = CentralEurope();
    // 02:30 on 31 March 2024 never happens: taken as standard time, 01:30 UTC.
    EXPECT_EQ(hs::clock::LocalToUtc(tz, Ticks(Time(2024, 3, 31, 2, 30))), Ticks(Time(2024, 3, 31, 1, 30)));
    // 02:30 on 27 October 2024 happens twice: the earlier, still daylight time, 00:30 UTC.
    EXPECT_EQ(hs::clock::LocalToUtc(tz, Ticks(Time(2024, 10, 27, 2, 30))), Ticks(Time(2024, 10, 27, 0, 30)));
}

TEST(TimeZone, InvalidZonesAreRefused) {
    TIME_ZONE_INFORMATION good = CentralEurope();
    // Changes a copy of a valid zone, so a refusal can come only from the field that was altered.
    auto with = [&](auto change) {
        TIME_ZONE_INFORMATION tz = good;
        change(tz);
        return tz;
    };
    // The limits on show: the occurrence runs from 1 to 5, a bias may not exceed 24 hours either
    // way, a rule tied to a year is refused, and one rule may not be empty while the other is set.
    const TIME_ZONE_INFORMATION bad[] = {
        with([](auto& tz) { tz.StandardDate.wMonth = 13; }),
        with([](auto& tz) { tz.DaylightDate.wDay = 6; }),
        with([](auto& tz) { tz.DaylightDate.wDay = 0; }),
        with([](auto& tz) { tz.DaylightDate.wDayOfWeek = 7; }),
        with([](auto& tz) { tz.DaylightDate.wHour = 24; }),
        with([](auto& tz) { tz.StandardDate.wYear = 2024; }),
        with([](auto& tz) { tz.StandardDate = {}; }),
        with([](auto& tz) { tz.Bias = 24 * 60 + 1; }),
        with([](auto& tz) { tz.DaylightBias = -24 * 60 - 1; }),
    };
    for (const TIME_ZONE_INFORMATION& tz : bad) {
        SetLastError(0);
        EXPECT_FALSE(SetTimeZoneInformation(&tz));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    EXPECT_FALSE(SetTimeZoneInformation(nullptr));
    TIME_ZONE_INFORMATION now{};
    // After all the refusals the clock still has its starting zone, which has no rules and no
    // bias.
    EXPECT_EQ(GetTimeZoneInformation(&now), TIME_ZONE_ID_UNKNOWN);
    EXPECT_EQ(now.Bias, 0);
    EXPECT_EQ(GetTimeZoneInformation(nullptr), TIME_ZONE_ID_INVALID);
}

TEST(Clock, StartsAtHostUtcInUtc) {
    TIME_ZONE_INFORMATION tz{};
    EXPECT_EQ(GetTimeZoneInformation(&tz), TIME_ZONE_ID_UNKNOWN);
    EXPECT_EQ(tz.Bias, 0);
    EXPECT_STREQ(tz.StandardName, L"Coordinated Universal Time");
    // The host's time is taken before the handset's, since Near accepts only a reading at or after
    // the expected one.
    auto hostNs = std::chrono::system_clock::now().time_since_epoch();
    FILETIME before =
        hs::FileTimeFromUnixNs(std::chrono::duration_cast<std::chrono::nanoseconds>(hostNs).count());
    FILETIME handset{};
    GetSystemTimeAsFileTime(&handset);
    EXPECT_TRUE(Near(static_cast<int64_t>(hs::TicksFromFileTime(handset)),
                     static_cast<int64_t>(hs::TicksFromFileTime(before))));
    SYSTEMTIME utc{}, local{};
    GetSystemTime(&utc);
    // Read after UTC for the same reason; with no bias the two differ only by the time between the
    // calls.
    GetLocalTime(&local);
    EXPECT_TRUE(Near(Ticks(local), Ticks(utc)));
}

TEST(Clock, SetTimesMoveTheClockAndBadTimesChangeNothing) {
    ASSERT_TRUE(SetLocal(Time(2031, 5, 6, 7, 8, 9)));
    SYSTEMTIME now{};
    GetLocalTime(&now);
    EXPECT_TRUE(Near(Ticks(now), Ticks(Time(2031, 5, 6, 7, 8, 9)))) << hs::clock::FormatIsoTime(now);
    // The file is there as soon as the call returns, because UpdateState saves before it
    // publishes.
    EXPECT_TRUE(std::filesystem::exists(hs::clock::StatePath()));

    // A date February never has; the clock must keep running from the time set above.
    SYSTEMTIME bad = Time(2031, 2, 30);
    SetLastError(0);
    EXPECT_FALSE(SetLocalTime(&bad));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(SetSystemTime(&bad));
    EXPECT_FALSE(SetSystemTime(nullptr));
    GetLocalTime(&now);
    EXPECT_TRUE(Near(Ticks(now), Ticks(Time(2031, 5, 6, 7, 8, 9))));

    // The clock may pass into 2000 before it is read; comparing ticks rather than fields makes
    // that harmless.
    ASSERT_TRUE(SetUtc(Time(1999, 12, 31, 23, 59, 30)));
    GetSystemTime(&now);
    EXPECT_TRUE(Near(Ticks(now), Ticks(Time(1999, 12, 31, 23, 59, 30))));
}

TEST(Clock, StopsAtTheLastSecondOf9999) {
    ASSERT_TRUE(SetUtc(Time(30000, 1, 1)));  // the calls take times past what the clock shows
    SYSTEMTIME now{};
    // Both readings are held at the limit. The text can be compared exactly, since a stopped clock
    // does not move between the calls.
    for (auto read : {GetSystemTime, GetLocalTime}) {
        read(&now);
        EXPECT_EQ(hs::clock::FormatIsoTime(now), "9999-12-31T23:59:59");
    }
}

TEST(Clock, TimeZoneAppliesToLocalTimeAndConversions) {
    TIME_ZONE_INFORMATION cet = CentralEurope();
    ASSERT_TRUE(SetTimeZoneInformation(&cet));
    ASSERT_TRUE(SetUtc(Time(2024, 7, 1, 10, 0, 0)));

    TIME_ZONE_INFORMATION tz{};
    // At 10:00 UTC on 1 July the zone is in daylight time, so local time is 12:00.
    EXPECT_EQ(GetTimeZoneInformation(&tz), TIME_ZONE_ID_DAYLIGHT);
    // The bytes match because the names in cet are already zero after their terminators, just as
    // the clock stores them.
    EXPECT_EQ(std::memcmp(&tz, &cet, sizeof tz), 0);
    SYSTEMTIME local{};
    GetLocalTime(&local);
    EXPECT_TRUE(Near(Ticks(local), Ticks(Time(2024, 7, 1, 12, 0, 0)))) << hs::clock::FormatIsoTime(local);

    // A winter time converts with winter's bias, whatever the season now.
    FILETIME winter = hs::FileTimeFromTicks(Ticks(Time(2024, 1, 15, 10, 0)));
    FILETIME converted{}, back{};
    ASSERT_TRUE(FileTimeToLocalFileTime(&winter, &converted));
    // One hour ahead, not two: the January date decides, although the clock stands in July.
    EXPECT_EQ(hs::TicksFromFileTime(converted), static_cast<uint64_t>(Ticks(Time(2024, 1, 15, 11, 0))));
    // 11:00 on that day happens once, so the way back is exact.
    ASSERT_TRUE(LocalFileTimeToFileTime(&converted, &back));
    EXPECT_EQ(CompareFileTime(&back, &winter), 0);
    EXPECT_EQ(CompareFileTime(&winter, &converted), -1);
    EXPECT_EQ(CompareFileTime(&converted, &winter), 1);

    // Setting a local time in the other season gives that local time back.
    ASSERT_TRUE(SetLocal(Time(2024, 12, 24, 18, 0, 0)));
    // The zone was not touched; moving the date to December alone changes the answer.
    EXPECT_EQ(GetTimeZoneInformation(&tz), TIME_ZONE_ID_STANDARD);
    GetLocalTime(&local);
    EXPECT_TRUE(Near(Ticks(local), Ticks(Time(2024, 12, 24, 18, 0, 0)))) << hs::clock::FormatIsoTime(local);
    SYSTEMTIME utc{};
    GetSystemTime(&utc);
    // 18:00 less winter's one hour. With the summer bias in force before the call it would have
    // been 16:00.
    EXPECT_TRUE(Near(Ticks(utc), Ticks(Time(2024, 12, 24, 17, 0, 0))));
}

TEST(Clock, ReadersSeeWholeRecordsWhileAWriterChangesThem) {
    // The three zones a reader may find: the default until the first write lands, then one of the
    // two the writer alternates.
    TIME_ZONE_INFORMATION a = CentralEurope(), b = Sydney(), utc = hs::clock::DefaultTimeZone();
    // Sydney leaves its names empty; a name here makes the two records differ in more of their
    // words.
    std::wcscpy(b.StandardName, L"AUS Eastern Standard Time");
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // Starts with b, then a, and so on, so that each write changes the record.
        for (int i = 0; i < 300; ++i) ASSERT_TRUE(SetTimeZoneInformation(i % 2 ? &a : &b));
        done = true;
    });
    int reads = 0;
    // Reads at least once even if the writer is done before the loop begins.
    while (!done || reads == 0) {
        TIME_ZONE_INFORMATION tz{};
        GetTimeZoneInformation(&tz);
        // A copy made of parts of two records would match none of these.
        bool whole = std::memcmp(&tz, &a, sizeof tz) == 0 || std::memcmp(&tz, &b, sizeof tz) == 0 ||
                     std::memcmp(&tz, &utc, sizeof tz) == 0;
        ASSERT_TRUE(whole) << "torn record after " << reads << " reads";
        ++reads;
    }
    writer.join();
}

// The state file brings the clock back when the shared region is made anew: the parent sets the
// clock, removes the region and starts this test again as a child, which checks what it finds.
TEST(Clock, StateSurvivesANewSharedRegion) {
    TIME_ZONE_INFORMATION tz = CentralEurope();
    // 32 characters without a terminator: the zone keeps the first 31.
    std::wstring name = L"100% \"odd\"\nname \u2603, cut after 31 chars";
    // Fills the field to its last element. The first 31 characters include a percent sign, quotes,
    // a newline and a character outside ASCII, so the name also tests the escaping and the UTF-8
    // of the state file.
    std::wmemcpy(tz.StandardName, name.c_str(), 32);
    TIME_ZONE_INFORMATION expected = tz;
    expected.StandardName[31] = L'\0';
    // Set only for the child; it checks and returns before the lines that set the clock.
    if (std::getenv("CLOCK_TEST_CHILD")) {
        TIME_ZONE_INFORMATION now{};
        EXPECT_EQ(GetTimeZoneInformation(&now), TIME_ZONE_ID_DAYLIGHT);
        EXPECT_EQ(std::memcmp(&now, &expected, sizeof now), 0) << hs::ToUtf8(now.StandardName);
        SYSTEMTIME local{};
        GetLocalTime(&local);
        // The clock has run on since the parent set it, so starting the child has to take less
        // than the minute Near allows.
        EXPECT_TRUE(Near(Ticks(local), Ticks(Time(2030, 6, 1, 12, 0, 0)))) << hs::clock::FormatIsoTime(local);
        return;
    }
    // The zone goes first because SetLocalTime converts by the stored zone. The other way round,
    // 12:00 would be taken as UTC and read 14:00 after the zone change.
    ASSERT_TRUE(SetTimeZoneInformation(&tz));
    ASSERT_TRUE(SetLocal(Time(2030, 6, 1, 12, 0, 0)));
    // This process keeps its mapping of the removed file and would go on seeing the old record, so
    // only a new process can show that the clock comes from the state file.
    ASSERT_TRUE(std::filesystem::remove(hs::testing::TestRoot() + "/run/handset.shm"));

    // The name has to match this test's own, since it selects what the child runs.
    auto child = hs::testing::ChildProcess::TestCase(
        "Clock.StateSurvivesANewSharedRegion", {.env = {"CLOCK_TEST_CHILD=1"}, .argv0 = "clock_test_child"});
    // A failed check in the child shows up here as a nonzero exit status.
    EXPECT_EQ(child.Wait(), 0) << "the child found another clock";
}

}  // namespace
