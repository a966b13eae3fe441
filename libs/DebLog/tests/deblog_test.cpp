// DebLog copies as the modules carry them. Every case arranges the registry first and then starts a
// client program, whose copy initialises at load; the results are read from the handset's debug log
// and from \DebLogger\<program>.log.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "deblog_harness.h"

using namespace deblog_test;

namespace {

const std::wstring kQor = L"SOFTWARE\\Qor";
const std::wstring kDebLogger = L"SOFTWARE\\Qor\\DebLogger";
const std::wstring kZone = L"SOFTWARE\\Qor\\DebLogger\\Zone";

const wchar_t kClient[] = L"deblog_client.exe";
const char kClientProcess[] = "deblog_client.exe";
const char kClientLog[] = "\\DebLogger\\deblog_client.log";

// Line prefixes: tick count, clock time.
const std::string kTick = R"(\[-?\d+\])";
// Hours, minutes, seconds and milliseconds, as in [12:34:56:789]. The local form below stops at
// the seconds, so the two patterns never match the same prefix.
const std::string kClock = R"(\[\d\d:\d\d:\d\d:\d\d\d\])";
const std::string kLocal = R"(\[\d\d:\d\d:\d\d\])";
// The frames of registry diagnostics and self-errors.
const std::string kDiagnostic = kLocal + R"(\[deblog_client\.exe\]\[\d+\])";
// Differs from the diagnostic frame only in the milliseconds, which is how the tests tell the two
// kinds of record apart.
const std::string kSelfError = kClock + R"(\[deblog_client\.exe\]\[\d+\])";
// Ends in "\r" because LogLines splits at "\n" alone. The patterns for message lines have no "\r",
// so those lines must end in a bare "\n".
const std::string kHeader = kLocal + R"(\[deblog_client\.exe\]\[Version : 1\.2\.3\.4\]\r)";

std::vector<std::string> ClientRecords() {
    return DebugRecords(kClientProcess);
}

DWORD Dword(const std::wstring& path, const wchar_t* name) {
    // If the query fails, both variables keep these starting values, so the type check and the
    // caller's comparison fail as well.
    DWORD type = REG_NONE, value = 0xDEADBEEF;
    EXPECT_TRUE(QueryDword(path, name, &type, &value)) << "missing value";
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    return value;
}

TEST(DebLogFirstRun, CreatesTheDefaultsAndWritesTestedLinesToTheDebugOutput) {
    // The case needs the parent key present and the logger's key absent; otherwise the client
    // would read settings instead of creating them.
    ASSERT_TRUE(KeyExists(kQor));
    ASSERT_FALSE(KeyExists(kDebLogger));

    EXPECT_EQ(RunClient(kClient,
                        L"reg 10 qorFrame msg 10 3 error-line msg 10 4 fatal-line msg 10 2 warning-line "
                        L"at 10 3 located-line"),
              0u);

    EXPECT_EQ(Dword(kDebLogger, L"OutputType"), 1u);
    // With a threshold of 3 the client's lines of severity 3 and 4 pass and the one of severity 2
    // is dropped, as checked below.
    EXPECT_EQ(Dword(kDebLogger, L"Severity"), 3u);
    EXPECT_EQ(Dword(kDebLogger, L"FileMode"), 0u);
    EXPECT_EQ(Dword(kDebLogger, L"TimeFormat"), 0u);
    EXPECT_TRUE(KeyExists(kZone));
    EXPECT_EQ(Dword(kZone + L"\\qorFrame", L"OutputEnable"), 1u);
    // These zones are not registered by the commands above; the copy makes their keys itself.
    for (const wchar_t* own : {L"DebLog", L"Win32", L"DefaultZone"}) {
        EXPECT_EQ(Dword(kZone + L"\\" + own, L"OutputEnable"), 1u);
    }

    auto records = ClientRecords();
    EXPECT_TRUE(HasRecord(records, kDiagnostic + R"(DEB_QOR_PATH = SOFTWARE\\Qor\\)"));
    EXPECT_TRUE(HasRecord(
        records,
        kDiagnostic + R"(Succeed to set value of OutputType in registry key SOFTWARE\\Qor\\DebLogger)"));
    EXPECT_TRUE(
        HasRecord(records, kDiagnostic + R"(Succeed to create subkey Zone of SOFTWARE\\Qor\\DebLogger)"));
    EXPECT_TRUE(HasRecord(records, kTick + R"(\[deblog_client\]\[qorFrame\]\[Error\]error-line)"));
    EXPECT_TRUE(HasRecord(records, kTick + R"(\[deblog_client\]\[qorFrame\]\[Fatal\]fatal-line)"));
    EXPECT_TRUE(HasRecord(
        records, kTick + R"(\[deblog_client\]\[qorFrame\]\[Error\]\[client_main\.cpp#42\]located-line)"));
    EXPECT_FALSE(AnyContains(records, "warning-line"));
    // Output type 1 goes to the debug output alone, so not even the log folder is made.
    EXPECT_FALSE(HostExists("\\DebLogger"));

    // An existing key is read, never rewritten.
    SetDword(kDebLogger, L"Severity", 2);
    EXPECT_EQ(RunClient(kClient, L"reg 10 qorFrame msg 10 2 second-warning"), 0u);
    records = ClientRecords();
    EXPECT_EQ(Dword(kDebLogger, L"Severity"), 2u);
    // The records of both runs are in the list. A count of 1 therefore means that the first run
    // set the value and the second did not write it again.
    EXPECT_EQ(CountMatching(records, kDiagnostic + "Succeed to set value of Severity.*"), 1u);
    EXPECT_TRUE(HasRecord(records, kTick + R"(\[deblog_client\]\[qorFrame\]\[Warning\]second-warning)"));
}

// The parent key is a precondition that the client does not repair: initialisation fails, each
// call reports 0 and no message gets out, whatever its severity.
TEST(DebLogFirstRun, WithoutTheQorKeyTheModuleLogsNothing) {
    DeleteKey(kQor);

    EXPECT_EQ(
        RunClient(kClient, L"instance reg 10 qorFrame enabled 10 4 msg 10 4 never-line trace 10 never-trace"),
        0u);

    auto records = ClientRecords();
    EXPECT_TRUE(HasRecord(
        records,
        kDiagnostic + R"(Open registry key SOFTWARE\\Qor\\ unsuccessfully, Last Error = 0x00000002)"));
    EXPECT_TRUE(HasRecord(records, kSelfError + "Create global setting in registry unsuccessfully"));
    EXPECT_TRUE(
        HasRecord(records, R"(\[client_main\.cpp#42\]\[10\]\[qorFrame\]Initialize DebLog Failed ! )"));
    EXPECT_TRUE(AnyContains(records, "deblog-client: instance -> 0"));
    EXPECT_TRUE(AnyContains(records, "deblog-client: enabled -> 0"));
    EXPECT_TRUE(AnyContains(records, "deblog-client: trace -> 0"));
    // The common prefix covers both never-line and never-trace.
    EXPECT_FALSE(AnyContains(records, "never-"));
    // The failed start must not have created the key that was deleted above.
    EXPECT_FALSE(KeyExists(kQor));
}

TEST(DebLogFile, FileModeZeroStartsANewFileAndOtherModesAppend) {
    // Output type 3 writes to the debug output and the file together, which lets the test compare
    // the two.
    ArrangeGlobals(3, 3, 0, 0);

    EXPECT_EQ(RunClient(kClient, L"reg 10 qorFrame msg 10 3 first-run"), 0u);
    EXPECT_EQ(RunClient(kClient, L"reg 10 qorFrame msg 10 3 second-run"), 0u);
    std::string bytes = ReadBytes(kClientLog);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE"));
    auto lines = LogLines(bytes);
    // One header and one message: had the second run appended, there would be four lines.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(kHeader))) << lines[0];
    EXPECT_TRUE(
        std::regex_match(lines[1], std::regex(kTick + R"(\[deblog_client\]\[qorFrame\]\[Error\]second-run)")))
        << lines[1];
    // The header goes to the debug output as well.
    EXPECT_EQ(CountMatching(ClientRecords(), kLocal + R"(\[deblog_client\.exe\]\[Version : 1\.2\.3\.4\])"),
              2u);

    SetDword(kDebLogger, L"FileMode", 1);
    EXPECT_EQ(RunClient(kClient, L"reg 10 qorFrame msg 10 3 third-run"), 0u);
    bytes = ReadBytes(kClientLog);
    EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE"));
    lines = LogLines(bytes);
    // The two lines kept from the second run plus a header and a message from the third make 4.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[1].find("second-run"), std::string::npos);
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(kHeader))) << lines[2];
    EXPECT_NE(lines[3].find("third-run"), std::string::npos);
    // The search starts at offset 2 to pass over the mark at the start of the file; appending must
    // not write another.
    EXPECT_EQ(bytes.find("\xFF\xFE", 2), std::string::npos) << "a second byte-order mark";
}

// Each case blocks one step: a plain file in place of the folder, then a folder in place of the
// log file. The order matters, because the second case begins by deleting the file that the first
// one left.
TEST(DebLogFile, FailuresToMakeTheFileEndTheInitialisation) {
    struct Case {
        const char* name;
        bool folderIsAFile;
        std::string expected;
    };
    const Case cases[] = {
        {"folder", true, kSelfError + R"(Create the log foder \\DebLogger\\ unsuccessfully)"},
        {"file", false, kSelfError + R"(Create the log file \\DebLogger\\deblog_client\.log unsuccessfully)"},
    };
    ArrangeGlobals(3, 3, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.folderIsAFile) {
            HANDLE file =
                CreateFileW(L"\\DebLogger", GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
            // An assertion, since without the blocking file the client would simply succeed and
            // the case would prove nothing.
            ASSERT_NE(file, INVALID_HANDLE_VALUE);
            CloseHandle(file);
        } else {
            ASSERT_TRUE(DeleteFileW(L"\\DebLogger"));
            ASSERT_TRUE(CreateDirectoryW(L"\\DebLogger", NULL));
            ASSERT_TRUE(
                CreateDirectoryW(L"\\DebLogger\\deblog_client.log", NULL));  // cannot be opened as a file
        }
        EXPECT_EQ(RunClient(kClient, L"instance msg 65 4 no-logger"), 0u);
    }
    auto records = ClientRecords();
    for (const Case& c : cases) EXPECT_TRUE(HasRecord(records, c.expected)) << c.name;
    EXPECT_TRUE(
        HasRecord(records, kSelfError + R"(Failed to create log file \\DebLogger\\deblog_client\.log)"));
    // One for each case, as both runs add to the same debug log.
    EXPECT_EQ(CountMatching(records, "deblog-client: instance -> 0"), 2u);
    EXPECT_FALSE(AnyContains(records, "no-logger"));
}

TEST(DebLogSettings, AProgramKeyOverridesOnlyTheValuesItHolds) {
    ArrangeGlobals(1, 2, 0, 0x100);  // TimeFormat counts by its low 8 bits: tick counts
    // A program's own key is named after it without ".exe" and sits beside the Zone key.
    const std::wstring own = kDebLogger + L"\\deblog_client";
    SetDword(own, L"TimeFormat", 1);
    SetText(own, L"OutputType", L"0");                          // not a DWORD: not counted
    // The length is given explicitly because the bytes contain nulls. Were this 4 counted, the
    // warning of severity 2 would be dropped, so its arrival below shows that the global 2 still
    // holds.
    SetBinary(own, L"Severity", std::string("\x04\0\0\0", 4));  // not a DWORD: not counted

    EXPECT_EQ(RunClient(kClient, L"reg 10 qorFrame msg 10 2 own-warning"), 0u);
    // This program has no key of its own, so its line shows the globals at work: 0x100 & 0xFF is
    // 0, which gives the tick prefix, while the first client's own 1 gives the clock.
    EXPECT_EQ(RunClient(L"deblog_zuzu_client.exe", L"msg 65 2 other-warning"), 0u);

    EXPECT_TRUE(
        HasRecord(ClientRecords(), kClock + R"(\[deblog_client\]\[qorFrame\]\[Warning\]own-warning)"));
    EXPECT_TRUE(HasRecord(DebugRecords("deblog_zuzu_client.exe"),
                          kTick + R"(\[deblog_zuzu_client\]\[DefaultZone\]\[Warning\]other-warning)"));
}

// Ids 128 and -1 lie outside the range, a null or empty name is refused, and a second name for id
// 10 is rejected. Each refusal leaves a record with the caller's place, the id and the name.
TEST(DebLogZones, RegistrationRefusesBadZonesAndKeepsTheFirstName) {
    // 26 letters, 10 digits and 4 more letters. The zone name is cut to 31 characters, so it ends
    // after "01234" in the line expected below.
    const std::wstring fortyChars = L"Abcdefghijklmnopqrstuvwxyz0123456789WXYZ";
    EXPECT_EQ(RunClient(kClient,
                        L"reg 128 Big reg -1 Negative regnull 21 reg 22 <empty> reg 10 qorFrame "
                        L"reg 10 Other reg 20 " +
                            fortyChars + L" msg 10 3 ten-line msg 20 3 long-name-line"),
              0u);

    auto records = ClientRecords();
    EXPECT_TRUE(
        HasRecord(records, R"(\[client_main\.cpp#42\]\[128\]\[Big\]DebLog ZONEID exceed MAX_ZONE_ID)"));
    EXPECT_TRUE(
        HasRecord(records, R"(\[client_main\.cpp#42\]\[-1\]\[Negative\]DebLog ZONEID exceed MAX_ZONE_ID)"));
    EXPECT_TRUE(
        HasRecord(records, R"(\[client_main\.cpp#42\]\[21\]\[\(null\)\]Zonename or Filename is NULL)"));
    EXPECT_TRUE(HasRecord(records, R"(\[client_main\.cpp#42\]\[22\]\[\]Zonename or Filename is NULL)"));
    EXPECT_TRUE(HasRecord(
        records,
        R"(\[client_main\.cpp#42\]\[10\]\[Other\]DebLog SourcID 10 already registered with name qorFrame)"));
    // Only id 10 with its first name and id 20 with the long name succeed; the other registrations
    // must not report 1.
    EXPECT_EQ(CountMatching(records, "deblog-client: reg -> 1"), 2u);
    EXPECT_TRUE(HasRecord(records, kTick + R"(\[deblog_client\]\[qorFrame\]\[Error\]ten-line)"));
    EXPECT_TRUE(HasRecord(
        records, kTick + R"(\[deblog_client\]\[Abcdefghijklmnopqrstuvwxyz01234\]\[Error\]long-name-line)"));
    // A refused name must not leave a zone key behind either.
    EXPECT_FALSE(KeyExists(kZone + L"\\Other"));
}

// Each zone shows one state of its key: value missing, value of the wrong type, disabled, enabled
// with an extra field, and enabled with its own threshold. The keys are prepared before the second
// run because registration reads them.
TEST(DebLogZones, ZoneKeysDecideWhichTestedLinesPass) {
    EXPECT_EQ(RunClient(kClient, L"reg 30 Gone"), 0u);  // creates the key with OutputEnable 1
    // The key stays but its value is gone. Registration then fails rather than restoring the
    // default, and the zone's lines are dropped even at severity 4.
    DeleteValue(kZone + L"\\Gone", L"OutputEnable");
    SetText(kZone + L"\\Wrong", L"OutputEnable", L"1");
    SetDword(kZone + L"\\Quiet", L"OutputEnable", 0);
    // With 3 in place of 1 the line gains a number in brackets before its text, as the pattern for
    // thread-line shows.
    SetDword(kZone + L"\\Threads", L"OutputEnable", 3);
    SetDword(kZone + L"\\Strict", L"OutputEnable", 1);
    // The zone's own threshold replaces the global 3: strict-error at 3 would pass globally but is
    // dropped here, and strict-fatal at 4 passes.
    SetDword(kZone + L"\\Strict", L"Severity", 4);

    EXPECT_EQ(
        RunClient(
            kClient,
            L"reg 30 Gone msg 30 4 gone-line reg 31 Wrong msg 31 4 wrong-line "
            L"reg 32 Quiet msg 32 4 quiet-line trace 32 quiet-trace reg 33 Threads msg 33 3 thread-line "
            L"reg 34 Strict msg 34 3 strict-error msg 34 4 strict-fatal"),
        0u);

    auto records = ClientRecords();
    EXPECT_TRUE(HasRecord(
        records,
        kDiagnostic +
            R"(Read value from registry key SOFTWARE\\Qor\\DebLogger\\Zone\\Gone with zone name Gone unsuccessfully)"));
    EXPECT_TRUE(
        HasRecord(records, R"(\[client_main\.cpp#42\]\[30\]\[Gone\]Read zone setting unsuccessfully)"));
    EXPECT_TRUE(
        HasRecord(records, R"(\[client_main\.cpp#42\]\[31\]\[Wrong\]Read zone setting unsuccessfully)"));
    for (const char* hidden : {"gone-line", "wrong-line", "quiet-line", "strict-error"}) {
        EXPECT_FALSE(AnyContains(records, hidden)) << hidden;
    }
    // A trace gets through even in a zone whose OutputEnable is 0, and is labelled Regression in
    // place of a severity.
    EXPECT_TRUE(HasRecord(records, kTick + R"(\[deblog_client\]\[Quiet\]\[Regression\]quiet-trace)"));
    EXPECT_TRUE(HasRecord(records, kTick + R"(\[deblog_client\]\[Threads\]\[Error\]\[\d+\]thread-line)"));
    EXPECT_TRUE(HasRecord(records, kTick + R"(\[deblog_client\]\[Strict\]\[Fatal\]strict-fatal)"));
}

TEST(DebLogLines, AnErrorCodeBringsTheSystemTextInPlaceOfTheFormat) {
    // The expected text comes from the platform itself, so the test does not depend on its
    // wording. It must not be empty, or the two patterns below would be the same.
    std::string text = SystemText(ERROR_FILE_NOT_FOUND);
    ASSERT_FALSE(text.empty());

    EXPECT_EQ(RunClient(kClient, L"err 65 3 2 err 65 3 0x2BADF00D"), 0u);

    auto records = ClientRecords();
    // The system text may hold characters that are special in a regex, so each gets a backslash:
    // "file." becomes "file\.".
    EXPECT_TRUE(
        HasRecord(records, kTick + R"(\[deblog_client\]\[DefaultZone\]\[Error\]\[client_main\.cpp#7\])" +
                               std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)")));
    // The match covers the whole record, so this bare prefix can only be the second call, whose
    // code has no system text. The line is still written, with nothing after the location.
    EXPECT_TRUE(
        HasRecord(records, kTick + R"(\[deblog_client\]\[DefaultZone\]\[Error\]\[client_main\.cpp#7\])"));
    EXPECT_FALSE(AnyContains(records, "ignored-format"));
}

TEST(DebLogLines, AMessageBeyond1024CharactersIsCut) {
    ArrangeGlobals(3, 3, 0, 0);

    EXPECT_EQ(RunClient(kClient, L"long 65 3 2000 msg 65 3 after-long"), 0u);

    const std::string prefix = kTick + R"(\[deblog_client\]\[DefaultZone\]\[Error\])";
    // In the debug output the message itself is cut: 1024 of the 2000 characters remain after the
    // prefix.
    EXPECT_TRUE(HasRecord(ClientRecords(), prefix + "x{1024}"));
    auto lines = LogLines(ReadBytes(kClientLog));
    // Header, long line and the line after it. The cut line must keep its line end, or the last
    // two would run together and leave only 2.
    ASSERT_EQ(lines.size(), 3u);
    // In the file the limit covers the prefix, the message and the line end together: 1024 less
    // the "\n" removed by the split is 1023.
    EXPECT_EQ(lines[1].size(), 1023u) << "1024 characters with the line end";
    // The number of x characters is left open because the tick count, and with it the prefix,
    // varies in length.
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(prefix + "x+")));
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(prefix + "after-long")));
}

// A print without its opening call must write nothing, and a doubled opening call must still give
// one usable line. The message from another thread comes last: it can only arrive if the calls
// before it left the lock free.
TEST(DebLogLines, UnpairedCallsNeverUnbalanceTheLock) {
    EXPECT_EQ(RunClient(kClient, L"raw stray-print dupset 65 3 twice-set thread 65 3 other-thread"), 0u);

    auto records = ClientRecords();
    EXPECT_TRUE(AnyContains(records, "deblog-client: raw -> 0"));
    EXPECT_FALSE(AnyContains(records, "stray-print"));
    EXPECT_TRUE(HasRecord(records, kTick + R"(\[deblog_client\]\[DefaultZone\]\[Error\]twice-set)"));
    EXPECT_TRUE(HasRecord(records, kTick + R"(\[deblog_client\]\[DefaultZone\]\[Error\]other-thread)"));
    EXPECT_TRUE(AnyContains(records, "deblog-client: thread -> 1"));
}

TEST(DebLogCopies, AProgramAndItsLibraryKeepSeparateLoggers) {
    ArrangeGlobals(3, 3, 0, 0);

    // The program and the library both use zone 10, under different names. The count of open files
    // is taken before the load and again after the unload.
    EXPECT_EQ(
        RunClient(
            kClient,
            L"reg 10 ClientZone fds load modmsg 10 3 from-module msg 10 3 from-program same unload fds"),
        0u);

    auto records = ClientRecords();
    // A shared zone table would refuse the second name for id 10, so this record must be absent.
    EXPECT_FALSE(AnyContains(records, "already registered"));
    EXPECT_TRUE(AnyContains(records, "deblog-client: reg -> 1"));
    EXPECT_TRUE(AnyContains(records, "deblog-client: load -> 1"));
    EXPECT_TRUE(AnyContains(records, "deblog-client: same -> 0"));
    EXPECT_TRUE(HasRecord(records, kTick + R"(\[deblog_client\]\[qorFrame\]\[Error\]from-module)"));
    EXPECT_TRUE(HasRecord(records, kTick + R"(\[deblog_client\]\[ClientZone\]\[Error\]from-program)"));
    EXPECT_TRUE(KeyExists(kZone + L"\\qorFrame"));
    EXPECT_TRUE(KeyExists(kZone + L"\\ClientZone"));
    // Unloading the library closed its copy's log file.
    EXPECT_TRUE(AnyContains(records, "deblog-client: unload -> 1"));
    std::vector<std::string> openFiles;
    for (const std::string& record : records) {
        // Searching backwards from position 0 tests whether the record starts with this text.
        if (record.rfind("deblog-client: fds -> ", 0) == 0) openFiles.push_back(record);
    }
    ASSERT_EQ(openFiles.size(), 2u);
    // The texts are compared whole, so the count in them must be the same before and after; a
    // handle left open by the library would raise the second one.
    EXPECT_EQ(openFiles[0], openFiles[1]);

    // Both copies write through their own handles; the library's start could not delete the open file.
    std::string bytes = ReadBytes(kClientLog);
    // Both copies start on the same file, yet only the first bytes may be a byte-order mark.
    EXPECT_EQ(bytes.find("\xFF\xFE", 2), std::string::npos);
    auto lines = LogLines(bytes);
    // Each copy writes its own header at its start, so two headers come before the two messages,
    // which follow in the order of the commands.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(kHeader)));
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(kHeader)));
    EXPECT_NE(lines[2].find("[qorFrame][Error]from-module"), std::string::npos);
    EXPECT_NE(lines[3].find("[ClientZone][Error]from-program"), std::string::npos);
}

TEST(DebLogVariants, QorImagesCopyRegistersZone11AndWritesOnlyTheHeader) {
    // Severity 0 is the lowest threshold used here, and the commands send no message, so the
    // header is the only line to expect in the file.
    ArrangeGlobals(3, 0, 0, 0);

    EXPECT_EQ(RunClient(L"deblog_image_client.exe", L"instance reg 11 qorImage"), 0u);

    auto records = DebugRecords("deblog_image_client.exe");
    EXPECT_TRUE(AnyContains(records, "deblog-client: instance -> 1"));
    EXPECT_TRUE(AnyContains(records, "deblog-client: reg -> 1"));
    EXPECT_EQ(Dword(kZone + L"\\qorImage", L"OutputEnable"), 1u);
    auto lines = LogLines(ReadBytes("\\DebLogger\\deblog_image_client.log"));
    ASSERT_EQ(lines.size(), 1u);
    // No version resource in this program: the short header.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(kLocal + R"(\[deblog_image_client\.exe\]\r)")))
        << lines[0];
}

// No settings are arranged and no zone is registered: the defaults made at the first start and the
// built-in zone 65 are enough for a line of severity 3.
TEST(DebLogVariants, ZuzuConfigsCopyWritesToTheDefaultZone) {
    EXPECT_EQ(RunClient(L"deblog_zuzu_client.exe", L"enabled 65 3 msg 65 3 zuzu-line"), 0u);

    auto records = DebugRecords("deblog_zuzu_client.exe");
    EXPECT_TRUE(AnyContains(records, "deblog-client: enabled -> 1"));
    EXPECT_TRUE(HasRecord(records, kTick + R"(\[deblog_zuzu_client\]\[DefaultZone\]\[Error\]zuzu-line)"));
}

// The older copy's own texts, each from the failure that provokes it.
TEST(DebLogVariants, NetFetchsCopyHasItsOwnTextsAndSilentFailures) {
    const wchar_t kNetFetch[] = L"deblog_netfetch_client.exe";
    // The arrange step is a plain function pointer, so the lambdas in the table cannot capture
    // anything and must spell out their paths.
    struct Case {
        const char* name;
        void (*arrange)();
        const wchar_t* commands;
        std::vector<std::string> expected;  // texts of records, found within them
        std::vector<std::string> absent;
    };
    // The cases build on each other and must keep this order. The first deletes the parent key,
    // the second creates it again and registers NetFetch, the third removes the value which that
    // registration made, and the last clears the folders of the one before it.
    const Case cases[] = {
        {"no Qor key",
         [] { DeleteKey(L"SOFTWARE\\Qor"); },
         L"reg 105 NetFetch",
         {"DEB_QOR_PATH = SOFTWARE\\Qor\\ ", "Last Error = 0x00000002 ", "Initialize DebLog Failed ! "},
         {"Open registry key", "Create global setting", "[105][NetFetch]"}},
        {"first run",
         [] { CreateKey(L"SOFTWARE\\Qor"); },
         L"reg 105 NetFetch reg 105 Again reg 128 Big regnull 3",
         {"Succeed to set OutputType value", "Succeed to set Severity value", "Succeed to set FileMode value",
          "Succeed to set TimeFormat value", "Succeed to create root of zone key",
          "DebLog SourcID 105 already registered with name NetFetch",
          "[client_main.cpp#42]DebLog ZONEID exceed MAX_ZONE_ID"},
         {"Succeed to set value of", "Zonename or Filename is NULL", "[128][Big]"}},
        {"unreadable zone",
         [] { DeleteValue(L"SOFTWARE\\Qor\\DebLogger\\Zone\\NetFetch", L"OutputEnable"); },
         L"reg 105 NetFetch msg 105 4 hidden-line",
         {"deblog-client: reg -> 0"},
         {"Read value from registry key", "Read zone setting", "hidden-line"}},
        {"log file",
         [] {
             // Output type 3 makes the client open a log file; the folder created below under the
             // file's name prevents that.
             ArrangeGlobals(3, 3, 0, 0);
             CreateDirectoryW(L"\\DebLogger", NULL);
             CreateDirectoryW(L"\\DebLogger\\deblog_netfetch_client.log", NULL);
         },
         L"instance",
         {"Failed to create the log file \\DebLogger\\deblog_netfetch_client.log",
          "deblog-client: instance -> 0"},
         {"Create the log file"}},
        {"log folder",
         [] {
             // The inner folder goes first because RemoveDirectoryW only removes an empty one. A
             // plain file then takes the name of the log folder.
             RemoveDirectoryW(L"\\DebLogger\\deblog_netfetch_client.log");
             RemoveDirectoryW(L"\\DebLogger");
             HANDLE file =
                 CreateFileW(L"\\DebLogger", GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
             CloseHandle(file);
         },
         L"instance",
         {"deblog-client: instance -> 0"},
         {"Create the log foder", "Failed to create"}},
    };
    size_t seen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        EXPECT_EQ(RunClient(kNetFetch, c.commands), 0u);
        auto all = DebugRecords("deblog_netfetch_client.exe");
        // The debug log keeps growing over the cases, so only the records after the earlier ones
        // are checked. Without this the last case would find "Failed to create" from the case
        // before it, although it must be absent. If the first case leaves 5 records, the second
        // starts at index 5.
        std::vector<std::string> records(all.begin() + static_cast<long>(seen), all.end());
        seen = all.size();
        for (const std::string& text : c.expected) EXPECT_TRUE(AnyContains(records, text)) << text;
        for (const std::string& text : c.absent) EXPECT_FALSE(AnyContains(records, text)) << text;
    }
}

}  // namespace
