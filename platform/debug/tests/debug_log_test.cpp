/*
 * Exercises the debug log from both ends: text goes in through the platform's print calls and
 * comes back through a Reader and ParseRecord. Records reads the log afresh on each call, and
 * Texts narrows the result to this process and a tag, so each test marks its lines with a prefix
 * of its own. The LogReader tests leave the print calls out and write a private file, which lets
 * them control exactly when a line is complete or a log is replaced.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <barrier>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>
#include <vector>

#include "handset/clock.h"
#include "handset/debug.h"
#include "handset/host/debuglog.h"
#include "handset/testing/handset_test.h"

namespace {

using hs::debuglog::Record;

std::vector<Record> Records() {
    hs::debuglog::Reader reader(hs::debuglog::Follow::No);
    std::string text;
    EXPECT_TRUE(reader.ReadNew(&text));
    std::vector<Record> records;
    size_t start = 0;
    // Each pass takes the text up to a line end and continues one past it. A line that does not
    // parse fails the test and is shown in the message.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        Record r;
        EXPECT_TRUE(hs::debuglog::ParseRecord(std::string_view(text).substr(start, end - start), &r))
            << text.substr(start, end - start);
        records.push_back(r);
    }
    return records;
}

// The texts of this process's records that start with `tag`.
std::vector<std::string> Texts(const std::string& tag) {
    std::vector<std::string> texts;
    for (const Record& r : Records()) {
        if (r.pid == ::getpid() && r.text.rfind(tag, 0) == 0) texts.push_back(r.text);
    }
    return texts;
}

// Text without a line end is kept and joined with what follows: "lines: fo", "ur" and "\n" give
// the one record "lines: four". A lone carriage return ends a line too, so six and seven become
// two records.
TEST(DebugLog, LinesBecomeRecordsOfThisProcess) {
    OutputDebugStringW(L"lines: one\r\n");
    OutputDebugStringW(L"lines: two\nlines: three\n");
    OutputDebugStringW(L"lines: fo");
    OutputDebugStringW(L"ur");
    OutputDebugStringW(L"\n");
    OutputDebugStringW(L"lines: five\n\r");
    OutputDebugStringW(L"lines: six\rlines: seven\n");
    OutputDebugStringW(L"\n\r\n");
    OutputDebugStringW(nullptr);
    OutputDebugStringW(L"lines: Grüße ☃ 𝄞\n");
    EXPECT_EQ(Texts("lines: "),
              (std::vector<std::string>{"lines: one", "lines: two", "lines: three", "lines: four",
                                        "lines: five", "lines: six", "lines: seven", "lines: Grüße ☃ 𝄞"}));
    for (const Record& r : Records()) {
        EXPECT_EQ(r.process, hs::debuglog::ProcessName());
        EXPECT_TRUE(std::regex_match(r.time, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3})")))
            << r.time;
    }
}

TEST(DebugLog, KeepsToItsSizeWithOneOlderFile) {
    const std::wstring filler(8000, L'x');
    // The division drops less than 8000 bytes, doubled less than 16000; the 8 extra records add
    // 64000, so the total passes twice the cap whatever its value.
    const size_t records = hs::debuglog::kMaxLogBytes / 8000 * 2 + 8;  // past the cap twice
    for (size_t i = 0; i < records; ++i)
        OutputDebugStringW((L"fill " + std::to_wstring(i) + L" " + filler + L"\n").c_str());
    OutputDebugStringW(L"after the fill\n");
    const std::string path = hs::debuglog::Path();
    EXPECT_LT(std::filesystem::file_size(path), hs::debuglog::kMaxLogBytes);
    // The older file may end somewhat past the cap; 9000 leaves room for one record of 8000 filler
    // characters and its head.
    EXPECT_LT(std::filesystem::file_size(path + ".1"), hs::debuglog::kMaxLogBytes + 9000);
    EXPECT_FALSE(std::filesystem::exists(path + ".2"));
    EXPECT_EQ(Texts("after the fill"), std::vector<std::string>{"after the fill"});
}

TEST(DebugLog, TimeStampsFollowTheHandsetClock) {
    SYSTEMTIME t{};
    t.wYear = 2031;
    t.wMonth = 5;
    t.wDay = 6;
    t.wHour = 7;
    t.wMinute = 8;
    ASSERT_TRUE(SetLocalTime(&t));
    OutputDebugStringW(L"stamp\n");
    std::vector<Record> records = Records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().text, "stamp");
    // The first 16 characters reach as far as the minutes; seconds and milliseconds are left out
    // because the clock may move on before the line is written.
    EXPECT_EQ(records.back().time.substr(0, 16), "2031-05-06T07:08");
}

TEST(DebugLog, KernelDebugPrintUsesThePlatformsFormat) {
    // In this wide format %s takes a wide string and %S a narrow one; %08X pads BEEF to eight
    // digits.
    NKDbgPrintfW(L"print: %s=%d %S %08X\n", L"wide", 42, "narrow", 0xBEEFu);
    EXPECT_EQ(Texts("print: "), (std::vector<std::string>{"print: wide=42 narrow 0000BEEF"}));
}

// Each thread also ends with text that has no line end. It is expected as a record of its own once
// the threads are joined.
TEST(DebugLog, EachThreadKeepsItsOwnPartialLine) {
    std::barrier bothStarted(2);
    auto writer = [&](const wchar_t* name) {
        OutputDebugStringW(L"thread: ");
        OutputDebugStringW(name);
        bothStarted.arrive_and_wait();  // both lines are half written now
        OutputDebugStringW(L" done\n");
        OutputDebugStringW(L"thread: left without a line end by ");
        OutputDebugStringW(name);
    };
    std::thread a(writer, L"a"), b(writer, L"b");
    a.join();
    b.join();
    std::vector<std::string> texts = Texts("thread: ");
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"thread: a done", "thread: b done",
                                               "thread: left without a line end by a",
                                               "thread: left without a line end by b"}));
}

TEST(DebugLog, LinesOfTwoProcessesNeverMix) {
    constexpr int kLines = 2000;
    auto writeLines = [](const wchar_t* who) {
        std::wstring padding(200, L'x');
        for (int i = 0; i < kLines; ++i) {
            OutputDebugStringW(
                (L"mix: " + std::wstring(who) + L" " + std::to_wstring(i) + L" " + padding + L"\n").c_str());
        }
    };
    OutputDebugStringW(L"mix: opened\n");  // the log is open before the fork
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child leaves through _exit, so it runs neither the remaining tests nor the exit
        // handlers it inherited from the parent.
        writeLines(L"child");
        ::_exit(0);
    }
    writeLines(L"parent");
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(status, 0);

    int parent = 0, fromChild = 0;
    for (const Record& r : Records()) {
        if (r.text.rfind("mix: ", 0) != 0 || r.text == "mix: opened") continue;
        // The padding is 200 characters after the last space. In "mix: child 0 " that space is at
        // 12, so an unbroken record has 12 + 201 = 213 characters; a cut or mixed one does not
        // fit.
        ASSERT_EQ(r.text.size(), r.text.rfind(' ') + 201) << r.text;
        if (r.pid == child && r.text.rfind("mix: child ", 0) == 0) ++fromChild;
        if (r.pid == ::getpid() && r.text.rfind("mix: parent ", 0) == 0) ++parent;
    }
    EXPECT_EQ(parent, kLines);
    EXPECT_EQ(fromChild, kLines);
}

class LogReader : public ::testing::Test {
protected:
    void Append(const std::string& text) { std::ofstream(path_, std::ios::app) << text; }
    // Named after the running test, so tests of this fixture do not read each other's files.
    std::string path_ = hs::testing::TestRoot() + "/" +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
};

TEST_F(LogReader, HoldsBackLinesUntilTheirEndAndRestartsOnANewLog) {
    hs::debuglog::Reader reader(hs::debuglog::Follow::No, path_);
    std::string text;
    EXPECT_TRUE(reader.ReadNew(&text));  // no log yet: nothing
    EXPECT_EQ(text, "");
    Append("first\nsec");
    EXPECT_TRUE(reader.ReadNew(&text));
    EXPECT_EQ(text, "first\n");
    Append("ond\n");
    EXPECT_TRUE(reader.ReadNew(&text));
    EXPECT_EQ(text, "first\nsecond\n");

    // Truncating keeps the file but leaves 4 bytes where the reader had already read 13, which
    // makes it start over.
    std::ofstream(path_, std::ios::trunc) << "new\n";
    text.clear();
    EXPECT_TRUE(reader.ReadNew(&text));
    EXPECT_EQ(text, "new\n");
}

TEST_F(LogReader, WakesForTheLogOnly) {
    hs::debuglog::Reader reader(hs::debuglog::Follow::Yes, path_);
    std::string text;
    EXPECT_TRUE(reader.ReadNew(&text));
    EXPECT_FALSE(reader.WaitForChange(0));
    std::ofstream(hs::testing::TestRoot() + "/other.file") << "not the log\n";
    // The other file's event is queued in the same watched folder; the reader must take it, drop
    // it and then time out.
    EXPECT_FALSE(reader.WaitForChange(0));
    Append("line\n");
    // Waiting without limit does not hang here, because the append has already queued its event.
    EXPECT_TRUE(reader.WaitForChange(-1));
    EXPECT_TRUE(reader.ReadNew(&text));
    EXPECT_EQ(text, "line\n");
}

}  // namespace
