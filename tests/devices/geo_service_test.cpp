// The geo service, the location kit and the GPS privacy driver on a booted handset, reached from
// another process as the geo client library and the network reach them.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>
#include <string>

#include "handset/gps_privacy.h"
#include "handset/host/bubbles.h"
#include "handset/location_kit.h"
#include "handset/notification_bubbles.h"
#include "handset/host/devices.h"
#include "handset/host/init.h"
#include "handset/host/registry.h"
#include "handset/host/root.h"
#include "handset/host/text.h"
#include "handset/testing/child_process.h"
#include "tool_runner.h"
#include "windows.h"

namespace {

using tool_runner::RunTool;

// Stores the value's four bytes as they lie in memory. A failed assertion ends this helper but not
// its caller.
void SetDword(const std::wstring& key, const std::wstring& name, DWORD value) {
    ASSERT_EQ(hs::registry::SetStoredValue(HKEY_LOCAL_MACHINE, key, name, REG_DWORD,
                                           std::string_view(reinterpret_cast<const char*>(&value), 4)),
              ERROR_SUCCESS);
}

// A file that cannot be opened reads as empty, so a search in it fails as a check and not as a
// crash.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// qgsprobe's lines for these requests, run as another process of the handset.
std::vector<std::string> Probe(const std::vector<std::string>& requests) {
    // Each request gives one line, in the order asked, so callers index the result by request.
    hs::testing::ChildProcess probe(
        QGSPROBE, requests, hs::testing::ChildOptions{.out = hs::testing::ChildOptions::Stream::kPipe});
    std::vector<std::string> lines;
    // The pipe is drained before the wait, so a child with much to say cannot block on it.
    std::istringstream out(probe.ReadAll());
    for (std::string line; std::getline(out, line);) lines.push_back(line);
    // EXPECT, because gtest's ASSERT macros need a function that returns void.
    EXPECT_EQ(probe.Wait(), 0);
    return lines;
}

// The result and the texts of a probe line: "BOOL LEN RESULT LON,LAT TEXTS".
std::string ResultOf(const std::string& line) {
    // A line with fewer than three fields gives an empty result, which equals none of the expected
    // codes.
    std::istringstream in(line);
    std::string ok, length, result;
    in >> ok >> length >> result;
    return result;
}
std::string TextsOf(const std::string& line) {
    // Skips four blanks and returns all that follows, so blanks inside the texts survive. In "1
    // 848 0x00000000 1,2 A B" they stand at 1, 5, 16 and 20, and "A B" is returned. A line with
    // fewer blanks gives an empty string.
    size_t at = 0;
    for (int field = 0; field < 4 && at != std::string::npos; ++field) at = line.find(' ', at + 1);
    return at == std::string::npos ? "" : line.substr(at + 1);
}

// A missing value reads as "?", so that it differs from one that exists and is empty; the restart
// check below depends on this.
std::wstring StoredText(const std::wstring& key, const std::wstring& name) {
    DWORD type = 0;
    std::string data;
    if (hs::registry::QueryStoredValue(HKEY_LOCAL_MACHINE, key, name, &type, &data) != ERROR_SUCCESS)
        return L"?";
    std::wstring text = hs::FromUtf16LeBytes(data);
    // The stored data may carry its terminator, which would make the comparison with a plain
    // literal fail.
    if (size_t nul = text.find(L'\0'); nul != std::wstring::npos) text.resize(nul);
    return text;
}

// Waits on the key's change notifications until the value holds `expected`; false after 10 s.
bool WaitForText(const std::wstring& key, const std::wstring& name, const std::wstring& expected) {
    HKEY watched = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, 0, &watched) != ERROR_SUCCESS) return false;
    HANDLE changed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Shared by all passes: changes to other values of the key wake the loop but do not extend it.
    const DWORD deadline = GetTickCount() + 10000;
    bool seen = false;
    for (;;) {
        // Armed again on each pass, since a registration reports one change, and armed before the
        // read, so that a change just after the read still wakes the wait.
        RegNotifyChangeKeyValue(watched, FALSE, REG_NOTIFY_CHANGE_LAST_SET, changed, TRUE);
        if (StoredText(key, name) == expected) {
            seen = true;
            break;
        }
        const DWORD now = GetTickCount();
        // Checked before the subtraction, which is unsigned and would wrap once the deadline had
        // passed.
        if (now >= deadline || WaitForSingleObject(changed, deadline - now) != WAIT_OBJECT_0) break;
    }
    CloseHandle(changed);
    RegCloseKey(watched);
    return seen;
}

constexpr wchar_t kServiceKey[] = L"SOFTWARE\\Qor\\QorGeoservice";

class GeoOnBootedHandset : public ::testing::Test {
protected:
    void SetUp() override {
        RunTool({"reg", "delete", "HKLM\\Init", "Launch50"});
        RunTool({"reg", "delete", "HKLM\\Init", "Depend50"});
        // The tests run with one connection; the offline case sets this back to 0.
        SetDword(L"System\\State\\Connections", L"Count", 1);
        tool_runner::Result boot = RunTool({"boot"});
        ASSERT_EQ(boot.exit, 0) << boot.err;
        // Both the tool's boot and the entry numbered 20 must be done before a test opens a
        // service. The event is manual-reset, so a signal given before this wait is not lost.
        HANDLE started = CreateEventW(nullptr, TRUE, FALSE, hs::init::StartedEventName(20).c_str());
        ASSERT_EQ(WaitForSingleObject(started, 10000), WAIT_OBJECT_0);
        CloseHandle(started);
    }
    void TearDown() override { RunTool({"stop"}); }

    // Writes the user's acceptance and the permission for one program. That program is
    // services.exe because the geo service calls the kit from inside the service host, and the
    // kit's log names it so.
    static void GiveConsent() {
        SetDword(L"SOFTWARE\\Google\\cll", L"tos accepted", 1);
        SetDword(L"SOFTWARE\\Google\\cll\\permission list\\services.exe", L"services.exe", 1);
        HANDLE kit = GetServiceHandle(const_cast<LPWSTR>(L"CLL0:"), nullptr, nullptr);
        ASSERT_NE(kit, INVALID_HANDLE_VALUE);
        // The kit has been running since the boot, so it is told to refresh after the values are
        // written.
        ASSERT_TRUE(ServiceIoControl(kit, IOCTL_SERVICE_REFRESH, nullptr, 0, nullptr, 0, nullptr, nullptr));
        CloseHandle(kit);
    }
};

// First checks the three kinds of name request for one place, then one kind in several languages.
TEST_F(GeoOnBootedHandset, WithConsentTheCityOfAPositionComesFromTheKitInTheAskedLanguage) {
    GiveConsent();
    std::vector<std::string> lines = Probe({"1", "4:13.405,52.52", "5:13.405,52.52", "3:13.405,52.52"});
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(ResultOf(lines[1]), "0x00000000");
    EXPECT_EQ(TextsOf(lines[1]), "Germany|DE|Berlin|Berlin");
    // Request 5 puts the whole address into the first text and leaves the other three empty.
    EXPECT_EQ(TextsOf(lines[2]), "Bridge Street 17, Berlin, Germany|||");
    EXPECT_EQ(TextsOf(lines[3]), "Berlin|Berlin||");
    std::string log = ReadFile(hs::RootPath("standins/CLL0.log"));
    // A log line starts with the request code, the same number that `geo reply` takes: 0 for the
    // provider list and 5 for addresses.
    EXPECT_NE(log.find("0\tservices.exe\t2\n"), std::string::npos) << log;
    EXPECT_NE(log.find("5\ten_us\t2\t5000\tservices.exe\t1\n"), std::string::npos) << log;

    // "zh_HK" asks in "zh_TW"; a language the gazetteer does not know asks again in "en".
    lines = Probe({"1:zh_HK", "4:121.5654,25.033", "1:xx", "4:13.405,52.52", "1:zh_hk", "4:13.405,52.52",
                   "1:de", "4:11.58,48.14", "1:fr", "4:11.58,48.14", "1:ja", "4:139.69,35.69"});
    // Each language request is followed by a position, so the answers are at the odd indices.
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(TextsOf(lines[1]), "|TW|臺北市|臺北");  // no country name for Taiwan
    EXPECT_EQ(TextsOf(lines[3]), "Germany|DE|Berlin|Berlin");
    // Here the third and fourth texts differ, which shows their order: region, then city. Berlin,
    // being both, cannot show it.
    EXPECT_EQ(TextsOf(lines[7]), "Deutschland|DE|Bayern|München");
    EXPECT_EQ(TextsOf(lines[9]), "Allemagne|DE|Bavière|Munich");
    EXPECT_EQ(TextsOf(lines[11]), "日本|JP|東京|東京");
    log = ReadFile(hs::RootPath("standins/CLL0.log"));
    EXPECT_NE(log.find("5\tzh_TW\t"), std::string::npos) << log;
    // The search for "en" starts where "xx" was found, so it proves the order of the two requests
    // and not just that both were made. The tab after "en" keeps "en_us" from matching.
    const size_t unknown = log.find("5\txx\t2\t5000\tservices.exe\t1\n");
    ASSERT_NE(unknown, std::string::npos) << log;
    EXPECT_NE(log.find("5\ten\t2\t5000\tservices.exe\t1\n", unknown), std::string::npos) << log;
    // The exchange for "zh_TW" depends on case: the lower-case spelling is passed on as it is.
    EXPECT_NE(log.find("5\tzh_hk\t"), std::string::npos) << log;
}

// The three ways to get no name: an answer too far from the position, one that comes too late, and
// no connection to ask over.
TEST_F(GeoOnBootedHandset, NoAnswerTooSlowAndTooFar) {
    GiveConsent();
    const DWORD on = 1, timeout = 2000;
    SetDword(kServiceKey, L"IgnoreInaccuracyLocName", on);
    SetDword(kServiceKey, L"TimeOut4GetCityName", timeout);
    // 0.00901 degrees of latitude are 1001.7 m by the service's constant; 0.00897 are 997.3 m.
    std::vector<std::string> lines = Probe({"1", "4:13.4,52.52901", "4:13.4,52.52897", "4:-150,0"});
    // The place found lies at latitude 52.52, and the two probes fall on either side of one
    // kilometre: the farther is refused and the nearer accepted.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(ResultOf(lines[1]), "0x88000002");
    // A place that is too far away gives none of its texts, not even the country.
    EXPECT_EQ(TextsOf(lines[1]), "|||");
    EXPECT_EQ(ResultOf(lines[2]), "0x00000000");
    EXPECT_EQ(ResultOf(lines[3]), "0x88000003");  // nothing there

    // The delay has to outlast the 2000 stored above for the request to time out.
    ASSERT_EQ(RunTool({"geo", "server", "slow", "10"}).exit, 0);
    // No request "1" this time: what the earlier probe process set up is kept in the service.
    lines = Probe({"4:13.405,52.52"});
    EXPECT_EQ(ResultOf(lines.at(0)), "0x88000003");
    EXPECT_NE(ReadFile(hs::RootPath("standins/CLL0.log")).find("\ttimed out"), std::string::npos);
    // Back to normal, so that the next failures come from the lost connection and not from the
    // server.
    ASSERT_EQ(RunTool({"geo", "server", "normal"}).exit, 0);

    ASSERT_EQ(RunTool({"data", "cellular", "off"}).exit, 0);
    // Both the cellular switch and the count of connections are turned off before the requests are
    // made.
    SetDword(L"System\\State\\Connections", L"Count", 0);
    lines = Probe({"4:13.405,52.52", "5:13.405,52.52"});
    EXPECT_EQ(ResultOf(lines.at(0)), "0x88000003");
    EXPECT_EQ(ResultOf(lines.at(1)), "0x88000003");
}

// This is the one test of the fixture that never calls GiveConsent; the kit's log must show the
// refusal as well as the service's error.
TEST_F(GeoOnBootedHandset, WithoutConsentThePositionIsNotReady) {
    const std::vector<std::string> lines = Probe({"1", "2"});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(ResultOf(lines[1]), "0x88000001");
    const std::string log = ReadFile(hs::RootPath("standins/CLL0.log"));
    EXPECT_NE(log.find("0\tservices.exe\trefused"), std::string::npos) << log;
}

TEST_F(GeoOnBootedHandset, ThePublishedPositionFollowsTheServingCell) {
    GiveConsent();
    // Only starts the service's work; the position is published later, so the values are waited
    // for.
    Probe({"1"});
    // The digits are those of a 32-bit float: the nearest one to 13.4 prints as 13.3999996, and
    // 52.52 as 52.5200005.
    EXPECT_TRUE(WaitForText(kServiceKey, L"NetworkLon", L"13.3999996"));
    EXPECT_TRUE(WaitForText(kServiceKey, L"NetworkLat", L"52.5200005"));
    ASSERT_EQ(RunTool({"phone", "cell", "466", "1", "1000", "10099"}).exit, 0);
    EXPECT_TRUE(WaitForText(kServiceKey, L"NetworkLon", L"121.5699997"));
    EXPECT_TRUE(WaitForText(kServiceKey, L"NetworkLat", L"25.0300007"));
    // The blanks on both sides make the pattern match the whole field, so the reply must equal the
    // published texts.
    EXPECT_NE(Probe({"2"}).at(0).find(" 121.5699997,25.0300007 "), std::string::npos);

    // A restart of the service empties them.
    ASSERT_EQ(RunTool({"service", "stop", "QorGeoSrvc"}).exit, 0);
    ASSERT_EQ(RunTool({"service", "start", "QorGeoSrvc"}).exit, 0);
    // Empty and not "?": the values stay in the registry and only their text is cleared.
    EXPECT_EQ(StoredText(kServiceKey, L"NetworkLon"), L"");
    EXPECT_EQ(StoredText(kServiceKey, L"NetworkLat"), L"");
}

// Three things under load: replies are never mixed or cut, commands never overlap in the service,
// and a stop in the middle leaves the host running.
TEST_F(GeoOnBootedHandset, ManyProcessesGetWholeRepliesAndAStopEndsCleanly) {
    GiveConsent();
    // The service's traces, so that the commands' order can be read from the log.
    SetDword(L"SOFTWARE\\Qor\\DebLogger\\Zone\\QorGeoSrvc", L"Severity", 1);
    ASSERT_EQ(RunTool({"service", "stop", "QorGeoSrvc"}).exit, 0);
    // Restarted so that the service starts with the trace setting in place.
    ASSERT_EQ(RunTool({"service", "start", "QorGeoSrvc"}).exit, 0);
    std::vector<hs::testing::ChildProcess> probes;
    // Eight processes with 40 rounds of five requests each.
    for (int i = 0; i < 8; ++i) {
        probes.emplace_back(QGSPROBE,
                            std::vector<std::string>{"--repeat", "40", "1", "2", "3:13.405,52.52",
                                                     "4:13.405,52.52", "5:13.405,52.52"},
                            hs::testing::ChildOptions{.out = hs::testing::ChildOptions::Stream::kPipe});
    }
    // The phone moves while the probes run, so positions change and vanish under their calls. Each
    // text is split at blanks into arguments: "none" gives one, the others four.
    for (const char* cell : {"466 1 1000 10099", "262 1 1000 10001", "none", "454 1 1000 10043"}) {
        std::istringstream words(cell);
        std::vector<std::string> args = {"phone", "cell"};
        for (std::string w; words >> w;) args.push_back(w);
        EXPECT_EQ(RunTool(args).exit, 0);
    }
    for (hs::testing::ChildProcess& probe : probes) {
        std::istringstream out(probe.ReadAll());
        int lines = 0;
        for (std::string line; std::getline(out, line); ++lines) {
            // Searching backwards from position 0 tests the start of the line only: success, and
            // the full length of 848 whatever the result code.
            ASSERT_EQ(line.rfind("1 848 0x", 0), 0u) << line;
            const std::string result = ResultOf(line);
            // With the cell changing, a call may rightly find no position or no name, so several
            // codes are accepted; another one would point to a damaged reply.
            EXPECT_TRUE(result == "0x00000000" || result == "0x88000001" || result == "0x88000002" ||
                        result == "0x88000003" || result == "0x80004005")
                << line;
        }
        // 40 rounds of five requests give 200 lines.
        EXPECT_EQ(lines, 200);
        EXPECT_EQ(probe.Wait(), 0);
    }
    // Between a command's first and last trace, no other command's trace.
    const std::string log = RunTool({"log"}).out;
    std::istringstream in(log);
    // Holds the first trace of a command whose end has not been seen yet; empty between commands.
    std::string open;
    int commands = 0;
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find("gCLLService.");
        if (at == std::string::npos) continue;
        const std::string trace = line.substr(at);
        // A trace with " nRet" ends a command. One that comes with nothing open is a command of a
        // single trace.
        const bool last = trace.find(" nRet") != std::string::npos;
        if (!open.empty()) {
            // While a command is open, the next trace has to be its end. For A, A nRet, B, B nRet
            // this holds twice and two commands are counted; for A, B it fails and names both.
            EXPECT_TRUE(last) << open << " then " << trace;
            open.clear();
        } else if (!last) {
            open = trace;
        }
        if (last) ++commands;
    }
    // A lower bound of 1280: at least four of the five requests in each round must have been
    // counted, or the check above saw too little of the log.
    EXPECT_GE(commands, 8 * 40 * 4);

    // Stopped while they call: the calls that come after fail, the host lives on.
    std::vector<hs::testing::ChildProcess> late;
    for (int i = 0; i < 4; ++i) {
        // The output is thrown away, so there is no pipe to drain and a plain wait is enough. Exit
        // codes are not checked, since calls after the stop are meant to fail.
        late.emplace_back(QGSPROBE, std::vector<std::string>{"--repeat", "100", "1", "2", "4:13.405,52.52"},
                          hs::testing::ChildOptions{.out = hs::testing::ChildOptions::Stream::kNull});
    }
    EXPECT_EQ(RunTool({"service", "stop", "QorGeoSrvc"}).exit, 0);
    for (hs::testing::ChildProcess& probe : late) probe.Wait();
    const std::string services = RunTool({"services"}).out;
    EXPECT_EQ(services.find("QorGeoSrvc"), std::string::npos) << services;
    // The kit runs in the same services.exe as the stopped service, so its still running shows
    // that the process survived.
    EXPECT_NE(services.find("location\tCLL0:\tservices.exe\trunning"), std::string::npos) << services;
}

// A record written to a file of the test's own, for `handset geo reply`.
template <typename Record>
std::string RecordFile(const std::string& name, const Record& record, size_t bytes = sizeof(Record)) {
    // Writes the raw bytes of the record. A smaller `bytes` makes a reply that is cut short; it
    // must not exceed the record's size. The stream is closed on return, so the tool can read the
    // file at once.
    const std::string path = hs::RootPath(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(&record), std::streamsize(bytes));
    return path;
}

// Copies no terminator, so the field must be zeroed before, or hold a shorter name, and the text
// must fit in it.
void PutName(char16_t* field, const std::u16string& text) {
    std::memcpy(field, text.data(), text.size() * 2);
}

// Replaces the kit's replies with records from files, to show that the service goes by what a
// record can really hold and not by the count or version it claims.
TEST_F(GeoOnBootedHandset, TheKitsRepliesAreReadWithinTheirCountsAndSizes) {
    GiveConsent();
    // A count of nine: the eight entries the record holds are read, none of them "network".
    CllProviderList list{};
    list.version = 3;
    // One more than the record has room for.
    list.count = 9;
    for (int i = 0; i < 8; ++i) PutName(list.entries[i].name, u"wifi");
    ASSERT_EQ(RunTool({"geo", "reply", "0", RecordFile("nine.bin", list)}).exit, 0);
    // Without a provider named "network" there is no position to be ready.
    EXPECT_EQ(ResultOf(Probe({"1", "2"}).at(1)), "0x88000001");

    // The network provider eighth; its location replies as the tool sets them.
    PutName(list.entries[7].name, u"network");
    // This code ties the provider to the location replies set below under the same number, 2. The
    // entry is the last one in the record, so it also shows that the eighth is still read.
    list.entries[7].requestCode = 2;
    ASSERT_EQ(RunTool({"geo", "reply", "0", RecordFile("eight.bin", list)}).exit, 0);
    CllLocation location{};
    location.version = 3;
    location.status = 0;
    location.providerIndex = 1;
    location.hasLatitude = location.hasLongitude = 1;
    // Both numbers are exact in a 32-bit float, so the published text has no rounding in it.
    location.latitude = 48.25f;
    location.longitude = 11.5f;
    // Only the first 87 bytes are given: right version, but too short, and so no position.
    ASSERT_EQ(RunTool({"geo", "reply", "2", RecordFile("short.bin", location, 87)}).exit, 0);
    EXPECT_EQ(ResultOf(Probe({"1", "2"}).at(1)), "0x88000002");
    // Now the size is whole and the version is wrong; the result is the same.
    location.version = 2;
    ASSERT_EQ(RunTool({"geo", "reply", "2", RecordFile("v2.bin", location)}).exit, 0);
    EXPECT_EQ(ResultOf(Probe({"1", "2"}).at(1)), "0x88000002");
    location.version = 3;
    ASSERT_EQ(RunTool({"geo", "reply", "2", RecordFile("good.bin", location)}).exit, 0);
    Probe({"1"});
    // Waited for before request "2" is made, so that the reply is sure to have the new position to
    // give.
    ASSERT_TRUE(WaitForText(kServiceKey, L"NetworkLat", L"48.2500000"));
    EXPECT_NE(Probe({"2"}).at(0).find(" 11.5000000,48.2500000 "), std::string::npos);

    // Seventeen addresses: the seventeenth, the only one with names, is never read.
    auto places = std::make_unique<CllAddressList>();
    std::memset(places.get(), 0, sizeof *places);
    places->count = 17;
    // One entry more than the list's own size, so the seventeenth lies right behind the list,
    // where a reader trusting the count would look for it.
    auto big = std::make_unique<uint8_t[]>(sizeof *places + sizeof(CllAddressEntry));
    std::memset(big.get(), 0, sizeof *places + sizeof(CllAddressEntry));
    std::memcpy(big.get(), places.get(), sizeof *places);
    auto* seventeenth = reinterpret_cast<CllAddressEntry*>(big.get() + sizeof *places);
    PutName(seventeenth->locality, u"Nowhere");
    PutName(seventeenth->adminArea, u"Nowhere");
    const std::string path = hs::RootPath("seventeen.bin");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(big.get()),
                  std::streamsize(sizeof *places + sizeof(CllAddressEntry)));
    }
    ASSERT_EQ(RunTool({"geo", "reply", "5", path}).exit, 0);
    // The sixteen entries inside the list are blank, so nothing is found. Had the count been
    // followed, "Nowhere" would have come back as a name.
    EXPECT_EQ(ResultOf(Probe({"4:13.405,52.52"}).at(0)), "0x88000003");
    // The replies from files are withdrawn here, or the checks that follow would never reach the
    // server.
    ASSERT_EQ(RunTool({"geo", "reply", "5", "none"}).exit, 0);
    ASSERT_EQ(RunTool({"geo", "reply", "0", "none"}).exit, 0);
    ASSERT_EQ(RunTool({"geo", "reply", "2", "none"}).exit, 0);

    // The server's failures are the kit's: no answer.
    for (std::vector<std::string> mode : {std::vector<std::string>{"error", "503"}, {"cut"}, {"down"}}) {
        // The mode's words follow "geo server": "error" brings its number along, the other two
        // stand alone.
        std::vector<std::string> args = {"geo", "server"};
        args.insert(args.end(), mode.begin(), mode.end());
        ASSERT_EQ(RunTool(args).exit, 0);
        EXPECT_EQ(ResultOf(Probe({"1", "4:13.405,52.52"}).at(1)), "0x88000003") << mode[0];
    }
    ASSERT_EQ(RunTool({"geo", "server", "normal"}).exit, 0);
    // Proves that the failures above came from the server's modes and left nothing broken behind.
    EXPECT_EQ(ResultOf(Probe({"1", "4:13.405,52.52"}).at(1)), "0x00000000");
    const std::string state = RunTool({"geo"}).out;
    EXPECT_NE(state.find("consent tos 1 permission services.exe 1\n"), std::string::npos) << state;
    EXPECT_NE(state.find("server normal\n"), std::string::npos) << state;
}

// The four numbers that name the cell must be the same in both commands, and the cell is added
// before the phone moves to it.
TEST_F(GeoOnBootedHandset, ACellTheToolAddsIsWhereThePhoneIs) {
    GiveConsent();
    ASSERT_EQ(RunTool({"geo", "cell", "262", "3", "4711", "99", "50.1109", "8.6821", "400"}).exit, 0);
    ASSERT_EQ(RunTool({"phone", "cell", "262", "3", "4711", "99"}).exit, 0);
    Probe({"1"});
    // 50.1109 as a 32-bit float.
    EXPECT_TRUE(WaitForText(kServiceKey, L"NetworkLat", L"50.1109009"));
    // A provider the kit reports off has no new position; on again, it has.
    ASSERT_EQ(RunTool({"geo", "status", "network", "5"}).exit, 0);
    // A status that the tool does not accept is refused with exit code 2, so 5 stays in force.
    EXPECT_EQ(RunTool({"geo", "status", "network", "7"}).exit, 2);
    // The phone moves while the provider is off, so the new position can be published only after
    // the status is given back.
    ASSERT_EQ(RunTool({"phone", "cell", "262", "1", "1000", "10001"}).exit, 0);
    ASSERT_EQ(RunTool({"geo", "status", "network", "auto"}).exit, 0);
    EXPECT_TRUE(WaitForText(kServiceKey, L"NetworkLat", L"52.5200005"));
}

// The network's side of GPS0:, and what the privacy driver shows and answers.
class Privacy : public GeoOnBootedHandset {
protected:
    // The base comes first, because GPS0: can be opened only on a booted host. The events are made
    // before the first request and reset themselves, so each wait uses up one signal.
    void SetUp() override {
        GeoOnBootedHandset::SetUp();
        answered_ = CreateEventW(nullptr, FALSE, FALSE, hs::devices::kGpsAnswerRecordedEvent);
        changed_ = CreateEventW(nullptr, FALSE, FALSE, kBubblesChangedEvent);
        gps_ = CreateFileW(L"GPS0:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(gps_, INVALID_HANDLE_VALUE);
    }
    // The handles are closed while the host is still there to serve them.
    void TearDown() override {
        CloseHandle(gps_);
        CloseHandle(changed_);
        CloseHandle(answered_);
        GeoOnBootedHandset::TearDown();
    }

    // A SUPL request of the type whose other bytes are all different, so that an echo is seen.
    void Inject(uint32_t type) {
        GPS_READ_NOTIFY_VERIFY request{};
        std::memcpy(request.NotifyVerifyInfo, &type, 4);
        // Each byte is 7 more than the one before, modulo 256: for type 3, byte 4 is 31 and byte 5
        // is 38. Since 7 is odd, a value returns only after 256 bytes, so shifted or missing bytes
        // show. The fields set below are written over this pattern.
        for (size_t i = 4; i < GPS_PRIVACY_INFO_BYTES; ++i)
            request.NotifyVerifyInfo[i] = uint8_t(i * 7 + type);
        auto* record = reinterpret_cast<uint8_t*>(&request);
        // The name contains markup on purpose; the bubble must show it as plain characters.
        const char client[] = "<b>Yes</b>";
        std::memset(record + kSuplDataCodingSchema, 0, 4);
        // Ten characters without the NUL; the length byte set next gives the name its end.
        std::memcpy(record + kSuplClientName, client, sizeof client - 1);
        record[kSuplClientNameLength] = sizeof client - 1;
        // No requestor, so the client's name is the one the prompt shows.
        record[kSuplRequestorIdLength] = 0;
        DWORD id = 0;
        ASSERT_TRUE(DeviceIoControl(gps_, hs::devices::kGpsPrivacyRequestControl, &request, sizeof request,
                                    &id, sizeof id, nullptr, nullptr));
    }
    // The answers so far, once one more has come.
    std::string NextAnswer() {
        // The event only says that something was recorded; the text returned is the whole log, so
        // the counts made from it include earlier answers.
        EXPECT_EQ(WaitForSingleObject(answered_, 10000), WAIT_OBJECT_0);
        return ReadFile(hs::devices::GpsAnswerLogPath());
    }
    // Waits on the bubbles' changes until `count` are shown; false after 15 s.
    bool WaitForBubbles(size_t count) {
        const DWORD deadline = GetTickCount() + 15000;
        // The count is read before each wait, so a state already reached returns at once. The
        // event was created in SetUp, so a change between the read and the wait stays signalled.
        while (hs::shell::ShownBubbles().size() != count) {
            const DWORD now = GetTickCount();
            // The comparison guards the unsigned subtraction, as in WaitForText.
            if (now >= deadline || WaitForSingleObject(changed_, deadline - now) != WAIT_OBJECT_0)
                return false;
        }
        return true;
    }
    static size_t Count(const std::string& text, const std::string& part) {
        size_t n = 0;
        // Goes on one character after each match, so overlapping matches count too.
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
    static void Setting(const wchar_t* name, DWORD value) {
        SetDword(L"Software\\Qor\\SUPL ZUZU", name, value);
    }

    HANDLE answered_ = nullptr, changed_ = nullptr, gps_ = nullptr;
};

TEST_F(Privacy, PromptsAnswerByTheirButtonsOrByTheirTypeAtTheTimeOut) {
    // No settings: a request that needs no answer from the user is accepted at once, echoed whole.
    Inject(GPS_NO_NOTIFY_NO_VERIFY);
    // The end of an answer line reads: 0 for accept or 1 for deny, a zero, the request's type, and
    // "ok" when the echo matches the request.
    EXPECT_EQ(Count(NextAnswer(), "\t0\t0\t0\tok\n"), 1u);

    // Asked about, by the settings, whatever the type; prompts wait five seconds.
    Setting(L"EnabledPrivacyMethod", 1);
    Setting(L"EnableLocInfo", 1);
    Setting(L"PrivacyMethod", 0);
    Setting(L"CloseConfirmMsgTime", 5);
    // Notify-only is answered (accept) before its bubble shows; its OK writes nothing more.
    Inject(GPS_USER_NOTIFY_ONLY);
    EXPECT_EQ(Count(NextAnswer(), "\t0\t0\t1\tok\n"), 1u);
    // The answer is written before the bubble is up, so it has to be waited for separately.
    ASSERT_TRUE(WaitForBubbles(1));
    const hs::shell::ShownBubble notify = hs::shell::ShownBubbles().at(0);
    EXPECT_EQ(notify.body, L"<b>Yes</b> is locating this phone.");
    ASSERT_EQ(notify.buttons.size(), 1u);
    EXPECT_EQ(notify.buttons[0], (std::pair<std::wstring, DWORD>{L"OK", 106}));
    // 107 is no button of this bubble: the press is refused and the bubble stays for the right
    // one.
    EXPECT_EQ(hs::shell::PressBubble(notify.id, 107), DWORD(ERROR_INVALID_PARAMETER));
    ASSERT_EQ(hs::shell::PressBubble(notify.id, 106), DWORD(ERROR_SUCCESS));
    ASSERT_TRUE(WaitForBubbles(0));

    // Left alone: 2 accepts, 3 denies, 0 and 5 go unanswered, and every bubble goes.
    for (uint32_t type : {2u, 3u, 0u, 5u}) Inject(type);
    // Must be seen before the five seconds run out; the next wait then covers the time-out itself.
    ASSERT_TRUE(WaitForBubbles(4));
    ASSERT_TRUE(WaitForBubbles(0));
    const std::string answers = ReadFile(hs::devices::GpsAnswerLogPath());
    EXPECT_EQ(Count(answers, "\t0\t0\t2\tok\n"), 1u) << answers;
    EXPECT_EQ(Count(answers, "\t1\t0\t3\tok\n"), 1u) << answers;
    // This one is from the first request of the test. The second request of type 0 timed out
    // without an answer, so the count stays at one.
    EXPECT_EQ(Count(answers, "\t0\t0\t0\tok\n"), 1u) << answers;
    EXPECT_EQ(Count(answers, "\t5\tok\n"), 0u) << answers;
    // "differs" in place of "ok" would mean an echo that is not the request.
    EXPECT_EQ(Count(answers, "differs"), 0u) << answers;
}

TEST_F(Privacy, AFinishSetElsewhereEndsTheReadingButAnOpenBubbleStillAnswers) {
    Inject(GPS_USER_NOTIFY_VERIFY_NOT_ALLOW_NO_RESP);
    ASSERT_TRUE(WaitForBubbles(1));
    // The follower is started before the event is set, so it is there to show the exit trace.
    tool_runner::Tool log({"log", "-f"});
    ASSERT_EQ(RunTool({"event", "set", "PrivacyFinish"}).exit, 0);
    ASSERT_TRUE(log.ReadUntil("[Exit]PrivacyHandler"));
    // A following log does not end by itself.
    log.Signal(SIGTERM);
    // Nobody reads this one now.
    Inject(GPS_USER_NOTIFY_VERIFY_ALLOW_NO_RESP);
    // The bubble at index 0 is still that of the first request, as the second was never read.
    const hs::shell::ShownBubble open = hs::shell::ShownBubbles().at(0);
    ASSERT_EQ(hs::shell::PressBubble(open.id, 107), DWORD(ERROR_SUCCESS));
    const std::string answers = NextAnswer();
    // Pressing 107 accepts, although the same type left alone is denied.
    EXPECT_EQ(Count(answers, "\t0\t0\t3\tok\n"), 1u) << answers;
    // "answer" occurs once, so the second request got none.
    EXPECT_EQ(Count(answers, "answer"), 1u) << answers;
    EXPECT_EQ(hs::shell::ShownBubbles().size(), 0u);
}

}  // namespace
