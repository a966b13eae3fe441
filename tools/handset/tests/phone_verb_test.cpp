// `handset phone`: the verb changes the phone's state and the state values the shell watches follow.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "handset/power.h"
#include "tool_runner.h"

namespace {

using tool_runner::Result;
using tool_runner::RunTool;

std::wstring Text(HKEY root, const wchar_t* key, const wchar_t* name) {
    wchar_t value[300] = {};
    DWORD size = sizeof value, type = 0;
    HKEY h = nullptr;
    if (RegOpenKeyExW(root, key, 0, 0, &h) != ERROR_SUCCESS) return L"<none>";
    LONG rc = RegQueryValueExW(h, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(h);
    // The size is in bytes and counts a stored terminator: "Hall" with its null makes five
    // characters. Going through c_str() ends the text at the first null, so it compares equal to a
    // plain literal.
    return rc == ERROR_SUCCESS && type == REG_SZ ? std::wstring(value, size / sizeof(wchar_t)).c_str()
                                                 : L"<none>";
}

// Gives a REG_DWORD value, or 0xDEADBEEF when it is absent or of another type. Tests also compare
// with that number to show that a value does not exist.
DWORD Number(HKEY root, const wchar_t* key, const wchar_t* name) {
    DWORD value = 0xDEADBEEF, size = sizeof value, type = 0;
    HKEY h = nullptr;
    if (RegOpenKeyExW(root, key, 0, 0, &h) != ERROR_SUCCESS) return 0xDEADBEEF;
    LONG rc = RegQueryValueExW(h, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(h);
    return rc == ERROR_SUCCESS && type == REG_DWORD ? value : 0xDEADBEEF;
}

// Runs a command that has to succeed. A failure is recorded but does not end the test, and it is
// reported at the line below for every caller, so the tool's error text is what tells them apart.
void Ok(const std::vector<std::string>& args) {
    Result r = RunTool(args);
    EXPECT_EQ(r.exit, 0) << r.err;
}

TEST(PhoneVerb, ChangesThePhoneStateAndTheStateValuesFollow) {
    Ok({"phone", "operator", "Pelara Mobile"});
    EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, L"System\\State\\Phone", L"Current Operator Name"), L"Pelara Mobile");
    // Turning no-sim on and off again while roaming is on shows that each status is changed by
    // itself: exactly 0x200 remains, with nothing left over from no-sim.
    Ok({"phone", "status", "roaming", "on"});
    Ok({"phone", "status", "no-sim", "on"});
    Ok({"phone", "status", "no-sim", "off"});
    EXPECT_EQ(Number(HKEY_LOCAL_MACHINE, L"System\\State\\Phone", L"Status"), 0x200u);
    Ok({"phone", "missed", "3"});
    // The missed calls and the idle text are under the current user, while operator and status are
    // under the local machine.
    EXPECT_EQ(Number(HKEY_CURRENT_USER, L"System\\State\\Phone", L"Missed Call Count"), 3u);
    Ok({"phone", "idle-text", "Welcome"});
    EXPECT_EQ(Text(HKEY_CURRENT_USER, L"\\ControlPanel\\QorSTK", L"IdleModeText"), L"Welcome");
    Ok({"phone", "operator", "none"});
    EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, L"System\\State\\Phone", L"Current Operator Name"), L"");

    // Without arguments the verb prints the state set above, and the empty operator name is shown
    // as none again.
    Result shown = RunTool({"phone"});
    EXPECT_EQ(shown.exit, 0);
    EXPECT_NE(shown.out.find("operator none\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("status roaming on\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("missed 3\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("idle-text \"Welcome\"\n"), std::string::npos) << shown.out;
}

TEST(PhoneVerb, BadFormsAreRefusedAndChangeNothing) {
    // A known count to start from, so that the last check can show that neither "-1" nor "two"
    // replaced it.
    Ok({"phone", "missed", "2"});
    // A hex escape takes all the hex digits that follow it, so the last operator name is the
    // letter a and the single control character 0x1B.
    const std::vector<std::vector<std::string>> bad = {
        {"phone", "missed", "-1"},      {"phone", "missed", "two"}, {"phone", "status", "bogus", "on"},
        {"phone", "status", "roaming"}, {"phone", "operator", ""},  {"phone", "operator", "a\x01b"},
        {"phone", "frobnicate"},
    };
    for (const auto& args : bad) {
        Result r = RunTool(args);
        EXPECT_EQ(r.exit, 2) << args[1];
    }
    EXPECT_EQ(Number(HKEY_CURRENT_USER, L"System\\State\\Phone", L"Missed Call Count"), 2u);
}

}  // namespace

namespace {

TEST(CalendarVerb, TheNextAppointmentIsPublishedAndGoesWithItsDeletion) {
    // Which appointment is next depends on the clock, so it is set before anything is added: 08:00
    // is an hour before the first start.
    Ok({"time", "set", "2027-03-04T08:00:00"});
    Result added = RunTool(
        {"calendar", "add", "2027-03-04T09:00", "2027-03-04T10:30", "Review", "--location", "Room 4"});
    ASSERT_EQ(added.exit, 0) << added.err;
    Result later = RunTool({"calendar", "add", "2027-03-05T09:00", "2027-03-05T10:00", "Later"});
    ASSERT_EQ(later.exit, 0) << later.err;
    EXPECT_EQ(Number(HKEY_CURRENT_USER, L"System\\State\\Appointments", L"Next"), 1u);
    EXPECT_EQ(Text(HKEY_CURRENT_USER, L"System\\State\\Appointments\\Next", L"Subject"), L"Review");
    EXPECT_EQ(Text(HKEY_CURRENT_USER, L"System\\State\\Appointments\\Next", L"Location"), L"Room 4");
    // Nothing is running at 08:00, so the value must be absent, which Number reports as
    // 0xDEADBEEF.
    EXPECT_EQ(Number(HKEY_CURRENT_USER, L"System\\State\\Appointments", L"Current"), 0xDEADBEEFu);
    Result list = RunTool({"calendar", "list"});
    EXPECT_NE(list.out.find(" 2027-03-04T09:00 2027-03-04T10:30 Review (Room 4)\n"), std::string::npos)
        << list.out;

    // The first line that add prints is the appointment's id, which delete takes.
    std::string id = added.out.substr(0, added.out.find('\n'));
    Ok({"calendar", "delete", id});
    // With the first one gone, the appointment of the following day moves up.
    EXPECT_EQ(Text(HKEY_CURRENT_USER, L"System\\State\\Appointments\\Next", L"Subject"), L"Later");
    // A well-formed id that no longer exists gives exit 1; an end before the start, or a time that
    // cannot be read, gives 2.
    EXPECT_EQ(RunTool({"calendar", "delete", id}).exit, 1);
    EXPECT_EQ(RunTool({"calendar", "add", "2027-03-04T10:00", "2027-03-04T09:00", "Backwards"}).exit, 2);
    EXPECT_EQ(RunTool({"calendar", "add", "tomorrow", "2027-03-04T09:00", "X"}).exit, 2);
}

TEST(CalendarVerb, AWeeklySeriesIsOneAppointmentAndItsNextOccurrenceIsPublished) {
    // A week after the first occurrence and an hour before the second. The three fall on 3, 10 and
    // 17 March.
    Ok({"time", "set", "2027-03-10T08:00:00"});
    Result added = RunTool({"calendar", "add", "2027-03-03T09:00", "2027-03-03T10:00", "Weekly", "--weekly",
                            "3", "--remote", "--location", "Hall"});
    ASSERT_EQ(added.exit, 0) << added.err;
    // The list keeps the series on one line with the date of its first occurrence, even though
    // that is past.
    Result list = RunTool({"calendar", "list"});
    EXPECT_NE(list.out.find(" 2027-03-03T09:00 2027-03-03T10:00 Weekly (Hall) weekly 3\n"), std::string::npos)
        << list.out;
    // The first occurrence is past: the second is next.
    FILETIME start = {};
    DWORD size = sizeof start;
    HKEY h = nullptr;
    // An assertion, because without the key there is no start time to convert below.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"System\\State\\Appointments\\Next", 0, 0, &h),
              ERROR_SUCCESS);
    ASSERT_EQ(RegQueryValueExW(h, L"Start Time", nullptr, nullptr, reinterpret_cast<BYTE*>(&start), &size),
              ERROR_SUCCESS);
    RegCloseKey(h);
    FILETIME local;
    SYSTEMTIME t;
    // The stored start is in UTC, while the command was given local time, so it is converted
    // before the day and hour are compared.
    FileTimeToLocalFileTime(&start, &local);
    FileTimeToSystemTime(&local, &t);
    EXPECT_EQ(t.wDay, 10);
    EXPECT_EQ(t.wHour, 9);

    // Each of these is appended to a command that is valid without it, so the refusal can only
    // come from the addition: a count out of range (0, 521), a count that is no number, an option
    // without its value, or an unknown option.
    const std::vector<std::vector<std::string>> bad = {
        {"--weekly", "0"}, {"--weekly", "521"}, {"--weekly", "x"}, {"--weekly"}, {"--bogus"}, {"--location"}};
    for (const auto& extra : bad) {
        std::vector<std::string> args = {"calendar", "add", "2027-03-03T09:00", "2027-03-03T10:00", "X"};
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_EQ(RunTool(args).exit, 2) << extra[0];
    }
}

}  // namespace

namespace {

// Like Number, but for a number kept as REG_BINARY under the local machine. It must be exactly
// four bytes long, and they are read in the machine's own order: on a little-endian one, D1 01 00
// 00 is 465.
DWORD Binary(const wchar_t* key, const wchar_t* name) {
    DWORD value = 0xDEADBEEF, size = sizeof value, type = 0;
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, 0, &h) != ERROR_SUCCESS) return 0xDEADBEEF;
    LONG rc = RegQueryValueExW(h, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(h);
    return rc == ERROR_SUCCESS && type == REG_BINARY && size == 4 ? value : 0xDEADBEEF;
}

TEST(AlarmVerb, SetsTheClocksAlarmEveryDay) {
    Ok({"alarm", "1", "07:45", "on"});
    // The alarm time is in minutes after midnight: 7 * 60 + 45 = 465. The days value 0x7F has
    // seven bits set, one for each day of the week.
    EXPECT_EQ(Binary(L"SOFTWARE\\Microsoft\\Clock\\1", L"AlarmFlags"), 1u);
    EXPECT_EQ(Binary(L"SOFTWARE\\Microsoft\\Clock\\1", L"AlarmDays"), 0x7Fu);
    EXPECT_EQ(Binary(L"SOFTWARE\\Microsoft\\Clock\\1", L"AlarmTime"), 465u);
    Ok({"alarm", "1", "07:45", "off"});
    EXPECT_EQ(Binary(L"SOFTWARE\\Microsoft\\Clock\\1", L"AlarmFlags"), 0u);
    // An alarm number that is too high, an hour past 23, an hour without its leading zero, and a
    // last word that is neither on nor off.
    for (const std::vector<std::string>& bad :
         std::vector<std::vector<std::string>>{{"alarm", "3", "07:45", "on"},
                                               {"alarm", "0", "24:00", "on"},
                                               {"alarm", "0", "7:45", "on"},
                                               {"alarm", "0", "07:45", "maybe"}}) {
        EXPECT_EQ(RunTool(bad).exit, 2) << bad[1] << " " << bad[2];
    }
}

TEST(PowerVerb, SuspendAndResumeReachAQueueThatAsked) {
    // No flags, no limit on the number of messages, messages of up to 1024 bytes, and this end
    // opened for reading.
    MSGQUEUEOPTIONS options = {sizeof options, 0, 0, 1024, TRUE};
    HANDLE queue = CreateMsgQueue(L"PowerStateMsgQueue0", &options);
    ASSERT_NE(queue, nullptr);
    // The request must be in place before the verbs run, as this test is the one program they
    // count in "sent to 1 program".
    HANDLE request = RequestPowerNotifications(queue, PBT_TRANSITION);
    ASSERT_NE(request, nullptr);
    for (const char* verb : {"suspend", "resume"}) {
        Result r = RunTool({"power", verb});
        EXPECT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(r.out, std::string(verb) + " sent to 1 program\n");
    }
    // The messages come out in the order they were sent, suspend first. The time-out of 0 means
    // that each must already be in the queue when the tool has returned.
    for (DWORD expected : {DWORD(POWER_STATE_SUSPEND), DWORD(POWER_STATE_ON)}) {
        // The alignment lets the raw bytes be read as a POWER_BROADCAST.
        alignas(POWER_BROADCAST) unsigned char buffer[1024];
        DWORD read = 0, flags = 0;
        ASSERT_TRUE(ReadMsgQueue(queue, buffer, sizeof buffer, &read, 0, &flags));
        EXPECT_EQ(reinterpret_cast<POWER_BROADCAST*>(buffer)->Message, DWORD(PBT_TRANSITION));
        EXPECT_EQ(reinterpret_cast<POWER_BROADCAST*>(buffer)->Flags, expected);
    }
    EXPECT_EQ(RunTool({"power", "sleep"}).exit, 2);
    StopPowerNotifications(request);
}

TEST(TimeVerb, TheZoneIsPrintedAndSetByName) {
    EXPECT_EQ(RunTool({"time", "zone"}).out, "Coordinated Universal Time\n");
    Ok({"time", "zone", "W. Europe Standard Time"});
    EXPECT_EQ(RunTool({"time", "zone"}).out, "W. Europe Standard Time\n");
    // Asked in the test's own process, so the zone set by the tool must also reach a program that
    // was already running. A bias is what is added to local time to get UTC, in minutes, so -60 is
    // one hour ahead.
    TIME_ZONE_INFORMATION tz = {};
    GetTimeZoneInformation(&tz);
    EXPECT_EQ(tz.Bias, -60);
    EXPECT_EQ(tz.DaylightBias, -60);
    // Summer in Berlin is two hours ahead of UTC.
    SYSTEMTIME utc = {2026, 7, 0, 1, 12, 0, 0, 0}, local = {};
    FILETIME utcTime, localTime;
    // The weekday field is left at 0, since this conversion ignores it.
    ASSERT_TRUE(SystemTimeToFileTime(&utc, &utcTime));
    ASSERT_TRUE(FileTimeToLocalFileTime(&utcTime, &localTime));
    ASSERT_TRUE(FileTimeToSystemTime(&localTime, &local));
    // 12:00 UTC plus 60 minutes for the zone and 60 more for daylight time is 14:00.
    EXPECT_EQ(local.wHour, 14);
    Result unknown = RunTool({"time", "zone", "Mars Standard Time"});
    EXPECT_EQ(unknown.exit, 2);
    // The error text names zones that are known.
    EXPECT_NE(unknown.err.find("Pacific Standard Time"), std::string::npos) << unknown.err;
    // Puts back the zone found at the start; the short name is accepted and the full one printed.
    Ok({"time", "zone", "UTC"});
    EXPECT_EQ(RunTool({"time", "zone"}).out, "Coordinated Universal Time\n");
}

}  // namespace
