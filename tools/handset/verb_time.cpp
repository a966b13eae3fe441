// handset time get | time set YYYY-MM-DDTHH:MM:SS | time zone [NAME]: the handset's local clock
// and its time zone.
#include <cstdio>
#include <cwchar>
#include <iterator>

#include "handset/clock.h"
#include "handset/host/clock.h"
#include "handset/host/text.h"
#include "verbs.h"

namespace handset_tool {

namespace {

// A zone the tool can set: its rules as the phone's own zone list gives them. Daylight time starts
// at `daylight` and ends at `standard` (month, week 1-5 with 5 the last, hour); 0 months: none.
struct NamedZone {
    // RunTimeZone compares the argument with this name and also lists it when no zone matches;
    // ZoneOf copies it into the system's structure.
    const wchar_t* standardName;
    const wchar_t* daylightName;
    // UTC is local time plus the bias, so zones east of Greenwich are negative: Tokyo, nine hours
    // ahead, has -540, and Eastern, five hours behind, has 300.
    LONG bias;  // minutes west of UTC
    // A month of 0 here marks a zone without daylight time; ZoneOf then ignores the other five
    // numbers.
    WORD daylightMonth, daylightWeek, daylightHour;
    WORD standardMonth, standardWeek, standardHour;
    // The default lets a row leave the alias out, so code that reads it must test for null first.
    const wchar_t* alias = nullptr;  // a shorter name the tool takes too
};

// Each row gives the start of daylight time, then its end. The Australian row reads 10, 1, 2 and
// 4, 1, 3: from the first Sunday of October at 2:00 to the first Sunday of April at 3:00, so
// daylight time runs across the new year.
constexpr NamedZone kZones[] = {
    {L"Coordinated Universal Time", L"Coordinated Universal Time", 0, 0, 0, 0, 0, 0, 0, L"UTC"},
    {L"GMT Standard Time", L"GMT Daylight Time", 0, 3, 5, 1, 10, 5, 2},
    {L"W. Europe Standard Time", L"W. Europe Daylight Time", -60, 3, 5, 2, 10, 5, 3},
    {L"Central Europe Standard Time", L"Central Europe Daylight Time", -60, 3, 5, 2, 10, 5, 3},
    {L"E. Europe Standard Time", L"E. Europe Daylight Time", -120, 3, 5, 3, 10, 5, 4},
    {L"Russian Standard Time", L"Russian Standard Time", -180, 0, 0, 0, 0, 0, 0},
    {L"India Standard Time", L"India Standard Time", -330, 0, 0, 0, 0, 0, 0},
    {L"China Standard Time", L"China Standard Time", -480, 0, 0, 0, 0, 0, 0},
    {L"Taipei Standard Time", L"Taipei Standard Time", -480, 0, 0, 0, 0, 0, 0},
    {L"Tokyo Standard Time", L"Tokyo Standard Time", -540, 0, 0, 0, 0, 0, 0},
    {L"Korea Standard Time", L"Korea Standard Time", -540, 0, 0, 0, 0, 0, 0},
    {L"AUS Eastern Standard Time", L"AUS Eastern Daylight Time", -600, 10, 1, 2, 4, 1, 3},
    {L"Eastern Standard Time", L"Eastern Daylight Time", 300, 3, 2, 2, 11, 1, 2},
    {L"Central Standard Time", L"Central Daylight Time", 360, 3, 2, 2, 11, 1, 2},
    {L"Mountain Standard Time", L"Mountain Daylight Time", 420, 3, 2, 2, 11, 1, 2},
    {L"Pacific Standard Time", L"Pacific Daylight Time", 480, 3, 2, 2, 11, 1, 2},
};

// Builds the structure SetTimeZoneInformation takes. Everything not set below stays zero, and the
// steps below rely on that.
TIME_ZONE_INFORMATION ZoneOf(const NamedZone& zone) {
    TIME_ZONE_INFORMATION tz = {};
    tz.Bias = zone.bias;
    // wcsncpy writes no terminator when it fills its limit. Copying one character less than the
    // array holds leaves the last zero in place.
    std::wcsncpy(tz.StandardName, zone.standardName, std::size(tz.StandardName) - 1);
    std::wcsncpy(tz.DaylightName, zone.daylightName, std::size(tz.DaylightName) - 1);
    // When this is skipped, both dates keep month 0, which tells Windows that the zone has no
    // daylight time.
    if (zone.daylightMonth != 0) {
        // Sundays, in the day-in-month form.
        tz.DaylightDate = {0, zone.daylightMonth, 0, zone.daylightWeek, zone.daylightHour, 0, 0, 0};
        // Each hour is in the time in force just before the change. W. Europe goes from 2:00 to
        // 3:00 in March and from 3:00 back to 2:00 in October.
        tz.StandardDate = {0, zone.standardMonth, 0, zone.standardWeek, zone.standardHour, 0, 0, 0};
        // Added to Bias while daylight time lasts: Pacific goes from 480 to 420 minutes.
        tz.DaylightBias = -60;
    }
    return tz;
}

// args still holds the word "zone" at index 0, so one argument means print the zone and two mean
// set it.
int RunTimeZone(const Args& args) {
    if (args.size() > 2) return UsageError("time", "time zone takes one name (quote a name with blanks)");
    if (args.size() == 1) {
        TIME_ZONE_INFORMATION tz = {};
        // The other return values tell which part of the year is in force and are not errors. The
        // standard name is printed in summer too.
        if (GetTimeZoneInformation(&tz) == TIME_ZONE_ID_INVALID)
            return Failure("time", "cannot read the zone");
        std::printf("%s\n", hs::ToUtf8(tz.StandardName).c_str());
        return 0;
    }
    std::wstring name = hs::FromUtf8(args[1]);
    for (const NamedZone& zone : kZones) {
        // The match is exact, including case, against the standard name or the alias; the daylight
        // name is not accepted.
        if (name != zone.standardName && (zone.alias == nullptr || name != zone.alias)) continue;
        TIME_ZONE_INFORMATION tz = ZoneOf(zone);
        if (!SetTimeZoneInformation(&tz))
            return Failure("time", "cannot set the zone (error " + std::to_string(GetLastError()) + ")");
        return 0;
    }
    // Reached only when no row matched, so the error can list each name that would have worked.
    std::string known;
    for (const NamedZone& zone : kZones) {
        known += "\n  " + hs::ToUtf8(zone.standardName);
        if (zone.alias != nullptr) known += " (or " + hs::ToUtf8(zone.alias) + ")";
    }
    return UsageError("time", "unknown time zone \"" + args[1] + "\"; the zones are:" + known);
}

}  // namespace

int RunTime(const Args& args) {
    if (args.empty()) return UsageError("time", "missing get, set or zone");
    if (args[0] == "zone") return RunTimeZone(args);
    if (args[0] == "get") {
        if (args.size() != 1) return UsageError("time", "unexpected argument \"" + args[1] + "\"");
        SYSTEMTIME now;
        GetLocalTime(&now);
        std::printf("%s\n", hs::clock::FormatIsoTime(now).c_str());
        return 0;
    }
    if (args[0] == "set") {
        if (args.size() != 2) return UsageError("time", "time set takes one time");
        SYSTEMTIME time;
        if (!hs::clock::ParseIsoTime(args[1], &time)) {
            return UsageError(
                "time", "invalid time \"" + args[1] + "\" (expected YYYY-MM-DDTHH:MM:SS, from 1601 to 9999)");
        }
        // The time is taken as local, so the UTC moment it sets depends on the zone in force. Set
        // the zone first when changing both.
        if (!SetLocalTime(&time)) {
            return Failure("time", "cannot set the clock (error " + std::to_string(GetLastError()) + ")");
        }
        return 0;
    }
    return UsageError("time", "unknown action \"" + args[0] + "\"");
}

}  // namespace handset_tool
