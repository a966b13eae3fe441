// Runs the built tool on the test's handset, as a person would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "handset/clock.h"
#include "handset/debug.h"
#include "handset/host/clock.h"
#include "handset/host/debuglog.h"
#include "handset/host/filetime.h"
#include "handset/host/root.h"
#include "handset/testing/child_process.h"
#include "handset/testing/handset_test.h"

namespace {

using hs::testing::TestRoot;

struct Result {
    // Stays -1 until Wait fills it in. A tool ended by a signal reports 128 plus the signal
    // number, as the log test checks.
    int exit = -1;
    std::string out;
    std::string err;
};

// One run of the tool, from start to collected output. The constructor starts it, ReadUntil may
// watch a piped stdout meanwhile, Stop asks it to end, and Wait must come last, since it gathers
// the exit status and the text.
class Child {
public:
    // Starts the tool with `args`; `env` adds to or replaces this process's environment. With a
    // pipe the child's stdout can be read while it runs, else it goes to a file read at the end.
    Child(const std::vector<std::string>& args, const std::map<std::string, std::string>& env, bool pipeOut)
        : process_(HANDSET_TOOL, args, Options(env, pipeOut, outPath_, errPath_)) {
        EXPECT_TRUE(process_.started());
        // Wait later takes a non-negative value here to mean that stdout is a pipe and not a file.
        readOut_ = process_.output();
    }

    // Reads the piped stdout until it holds `text`; false when the child ends or 30 s pass first.
    bool ReadUntil(const std::string& text) {
        // Searches all the text gathered so far before reading more, so a match split over two
        // reads is found, and text that came with an earlier chunk succeeds without waiting.
        while (out_.find(text) == std::string::npos) {
            pollfd p{readOut_, POLLIN, 0};
            // The 30 s limit starts afresh for each chunk; a poll error also ends the wait with
            // false.
            if (::poll(&p, 1, 30000) <= 0) return false;
            char buffer[4096];
            ssize_t n = ::read(readOut_, buffer, sizeof buffer);
            // Zero is end of file, when no process holds the write end open any longer; a negative
            // count is a read error.
            if (n <= 0) return false;
            out_.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }
    // Only sends the signal. Wait still has to be called to learn how the tool ended.
    void Stop() { process_.Kill(SIGTERM); }

    Result Wait() {
        Result r;
        r.exit = process_.Wait();
        // With a pipe this is just what ReadUntil has gathered, as Wait reads no more from it. The
        // files are read only after the process has ended, so they hold its whole output.
        r.out = readOut_ >= 0 ? out_ : Slurp(outPath_);
        r.err = Slurp(errPath_);
        return r;
    }

private:
    // Static, with the paths passed in, because it runs in the initialiser list while the object
    // is still being built.
    static hs::testing::ChildOptions Options(const std::map<std::string, std::string>& env, bool pipeOut,
                                             const std::string& outPath, const std::string& errPath) {
        using Stream = hs::testing::ChildOptions::Stream;
        hs::testing::ChildOptions options{.out = pipeOut ? Stream::kPipe : Stream::kFile,
                                          .err = Stream::kFile,
                                          .outFile = outPath,
                                          .errFile = errPath};
        for (auto& [name, value] : env) options.env.push_back(name + "=" + value);
        return options;
    }

    // A file that is missing or cannot be opened gives an empty string, not an error.
    static std::string Slurp(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Both paths must stay declared before process_: members are initialised in declaration order,
    // and process_ is built from them. The names are fixed, so children alive at once under the
    // same root would share these files; the tests here finish one before starting the next.
    std::string outPath_ = TestRoot() + "/.tool-out";
    std::string errPath_ = TestRoot() + "/.tool-err";
    hs::testing::ChildProcess process_;
    int readOut_ = -1;
    std::string out_;
};

// The temporary Child lives until the end of the statement, so Wait finishes before it is
// destroyed.
Result RunTool(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {}) {
    return Child(args, env, false).Wait();
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The fields are converted as they stand, with no time zone applied, so the result is only good
// for the difference between two times of the same zone.
int64_t LocalTicks(const SYSTEMTIME& t) {
    FILETIME ft{};
    EXPECT_TRUE(SystemTimeToFileTime(&t, &ft));
    return static_cast<int64_t>(hs::TicksFromFileTime(ft));
}

// The clock runs on between setting and reading: a minute of slack.
::testing::AssertionResult ReadsAbout(const SYSTEMTIME& actual, const std::string& expected) {
    SYSTEMTIME want{};
    if (!hs::clock::ParseIsoTime(expected, &want)) return ::testing::AssertionFailure() << "bad " << expected;
    int64_t delta = LocalTicks(actual) - LocalTicks(want);
    // The slack is one-sided. For an expected 07:08:09, a reading of 07:08:12 passes with 3 s,
    // while 07:08:08 fails as negative and 07:09:09 fails at exactly 60 s.
    if (delta >= 0 && delta < 60 * hs::clock::kTicksPerSecond) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << hs::clock::FormatIsoTime(actual) << " is not about " << expected;
}

TEST(Tool, HelpListsTheVerbsAndBadUseExitsWithTwo) {
    for (const char* help : {"--help", "help"}) {
        Result r = RunTool({help});
        EXPECT_EQ(r.exit, 0) << help;
        for (const char* form : {"init [--size WxH]", "boot", "log [-f]", "time get",
                                 "time set YYYY-MM-DDTHH:MM:SS", "reg ", "help"}) {
            // The two leading spaces tie the match to an indented entry of the list, so a verb
            // merely mentioned in running text does not count.
            EXPECT_TRUE(Contains(r.out, "  " + std::string(form))) << form << " missing from\n" << r.out;
        }
    }
    // Covers no verb, an unknown verb or option, a missing or empty option value, a missing
    // argument and one argument too many.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"fly"},
        {"--verbose", "boot"},
        {"--root"},
        {"--root", "", "boot"},
        {"boot", "now"},
        {"log", "-x"},
        {"time"},
        {"time", "zone", "UTC", "again"},
        {"time", "get", "now"},
        {"time", "set"},
        {"init", "--size"},
        {"help", "me"},
    };
    for (const auto& args : bad) {
        Result r = RunTool(args);
        std::string joined;
        for (auto& a : args) joined += a + " ";
        EXPECT_EQ(r.exit, 2) << joined;
        EXPECT_TRUE(Contains(r.err, "usage")) << joined << ": " << r.err;
        // The complaint goes to stderr alone, so a script reading stdout gets nothing from a bad
        // call.
        EXPECT_EQ(r.out, "") << joined;
    }
}

TEST(Tool, InitMakesAHandsetOnceOfTheSizeAsked) {
    Result bad = RunTool({"--root", TestRoot(), "init", "--size", "123x45"});
    EXPECT_EQ(bad.exit, 2);
    EXPECT_TRUE(Contains(bad.err, "unsupported screen size \"123x45\"")) << bad.err;
    // The size has to be refused before anything is written, or the init that follows would find a
    // handset already there.
    EXPECT_FALSE(std::filesystem::exists(TestRoot() + "/handset.ini"));

    Result made = RunTool({"--root", TestRoot(), "init", "--size", "240x320"});
    ASSERT_EQ(made.exit, 0) << made.err;
    EXPECT_EQ(made.out, "made a handset at " + TestRoot() + " (240x320)\n");
    // Read in the test's own process, so this checks what the tool left on disk and not only what
    // it printed.
    hs::HandsetSize size = hs::ScreenSize();
    EXPECT_EQ(size.width, 240);
    EXPECT_EQ(size.height, 320);
    for (const char* folder : {"Windows", "My Documents", "Temp"}) {
        EXPECT_TRUE(std::filesystem::is_directory(TestRoot() + "/fs/" + folder)) << folder;
    }

    // The added slash must not show in the message, which names the root without it. Exit 1 marks
    // a valid command that failed, against 2 for bad usage.
    Result again = RunTool({"--root", TestRoot() + "/", "init"});
    EXPECT_EQ(again.exit, 1);
    EXPECT_EQ(again.err, "handset: init: " + TestRoot() + " already holds a handset\n");
    EXPECT_EQ(hs::ScreenSize().width, 240);
}

TEST(Tool, InitAddsThePicturesAndKeysOfItsScreenSize) {
    namespace fs = std::filesystem;
    const fs::path image = fs::path(TestRoot()) / "image";
    auto put = [](const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    };
    // common.txt exists only in the common folder, while tab.png and the registry value exist in
    // both with different contents. The first shows that the common files are still copied, the
    // others show which layer wins.
    put(image / "fs/Windows/common.txt", "all");
    put(image / "fs/Windows/tab.png", "common");
    put(image / "screens/240x320/fs/Windows/tab.png", "qvga");
    put(image / "registry/00-base.reg",
        "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\T]\n\"Size\"=\"common\"\n");
    put(image / "screens/240x320/registry/00-screen.reg",
        "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\T]\n\"Size\"=\"qvga\"\n");
    auto read = [](const fs::path& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::map<std::string, std::string> env = {{"HANDSET_IMAGE", image.string()}};
    // A landscape handset takes its portrait twin's pictures; a size without its own folder only the common
    // ones.
    const struct {
        const char* size;
        const char* tab;
        const char* value;
    } cases[] = {{"240x320", "qvga", "qvga"}, {"320x240", "qvga", "qvga"}, {"480x640", "common", "common"}};
    for (const auto& c : cases) {
        // Each size gets a root of its own, because init refuses a root that already holds a
        // handset.
        const std::string root = TestRoot() + "/" + c.size;
        Result made = RunTool({"--root", root, "init", "--size", c.size}, env);
        ASSERT_EQ(made.exit, 0) << c.size << ": " << made.err;
        EXPECT_EQ(read(root + "/fs/Windows/common.txt"), "all") << c.size;
        EXPECT_EQ(read(root + "/fs/Windows/tab.png"), c.tab) << c.size;
        Result value = RunTool({"--root", root, "reg", "get", "HKLM\\Software\\T", "Size"}, env);
        // The quotes are part of the match, so the whole value is compared and not a piece of some
        // other word.
        EXPECT_TRUE(Contains(value.out, std::string("\"") + c.value + "\"")) << c.size << ": " << value.out;
    }
}

TEST(Tool, TimeSetMovesTheClockOfEveryProcess) {
    hs::RootDir();  // the tool makes none
    Result set = RunTool({"--root", TestRoot(), "time", "set", "2031-05-06T07:08:09"});
    ASSERT_EQ(set.exit, 0) << set.err;
    EXPECT_EQ(set.out, "");

    SYSTEMTIME here{};
    GetLocalTime(&here);
    EXPECT_TRUE(ReadsAbout(here, "2031-05-06T07:08:09"));

    Result get = RunTool({"time", "get"});  // another process, on HANDSET_ROOT
    ASSERT_EQ(get.exit, 0) << get.err;
    // 19 characters of YYYY-MM-DDTHH:MM:SS and a newline make 20; the parse below takes the first
    // 19.
    ASSERT_EQ(get.out.size(), 20u) << get.out;
    SYSTEMTIME there{};
    ASSERT_TRUE(hs::clock::ParseIsoTime(get.out.substr(0, 19), &there)) << get.out;
    EXPECT_TRUE(ReadsAbout(there, "2031-05-06T07:08:09"));

    // A shared region made anew takes the clock from its state file.
    std::filesystem::remove(TestRoot() + "/run/handset.shm");
    get = RunTool({"time", "get"});
    ASSERT_EQ(get.exit, 0) << get.err;
    ASSERT_TRUE(hs::clock::ParseIsoTime(get.out.substr(0, 19), &there)) << get.out;
    EXPECT_TRUE(ReadsAbout(there, "2031-05-06T07:08:09"));
}

TEST(Tool, TimeSetRefusesBadTimesAndChangesNothing) {
    hs::RootDir();  // the tool makes none
    // Among these are a day and a month that do not exist, hour 24, a space for the T, one
    // character too many, and a year before 1601, where FILETIME begins.
    for (const char* bad :
         {"2031-02-30T00:00:00", "2031-13-01T00:00:00", "2031-05-06T24:00:00", "2031-05-06 07:08:09",
          "2031-05-06T07:08:09Z", "1600-01-01T00:00:00", "tomorrow", ""}) {
        Result r = RunTool({"time", "set", bad});
        EXPECT_EQ(r.exit, 2) << bad;
        EXPECT_TRUE(Contains(r.err, "invalid time")) << bad << ": " << r.err;
    }
    EXPECT_EQ(RunTool({"time", "set", "2031-05-06T07:08:09", "extra"}).exit, 2);
    EXPECT_FALSE(std::filesystem::exists(hs::clock::StatePath()));
    FILETIME handset{};
    GetSystemTimeAsFileTime(&handset);
    // Handset time minus host time in nanoseconds, both in UTC since 1970. An accepted 2031 time
    // would show as a large gap; 5 s allows for the delay between the two readings.
    int64_t host = hs::UnixNsFromFileTime(handset) - std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                         std::chrono::system_clock::now().time_since_epoch())
                                                         .count();
    EXPECT_LT(std::abs(host), int64_t(5'000'000'000));
}

TEST(Tool, LogPrintsTheLogAndFollowsIt) {
    OutputDebugStringW(L"written by the test\n");
    // The start of a log line from this process, pid and name, so that the same text from another
    // process would not match.
    std::string self = std::to_string(::getpid()) + " " + hs::debuglog::ProcessName() + ": ";
    Result r = RunTool({"log"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, self + "written by the test\n")) << r.out;

    Child follower({"log", "-f"}, {}, true);
    // Waiting for the old line first proves that the follower is already reading, so the next
    // message can reach it only by following.
    ASSERT_TRUE(follower.ReadUntil(self + "written by the test\n"));
    OutputDebugStringW(L"written while it follows\n");
    EXPECT_TRUE(follower.ReadUntil(self + "written while it follows\n"));
    follower.Stop();
    // SIGTERM is 15, so this is 143.
    EXPECT_EQ(follower.Wait().exit, 128 + SIGTERM);
}

TEST(Tool, BootShowsTheHandsetAndLogsOfTwoProcesses) {
    // Puts a record of this process ahead of the boot's, which gives the order check below its
    // first entry.
    OutputDebugStringW(L"before boot\n");
    Result r = RunTool({"boot"}, {{"HANDSET_DEBUG_STDERR", "1"}});
    ASSERT_EQ(r.exit, 0) << r.err;
    const std::string& root = TestRoot();
    // One list needs a single element type, hence the explicit std::string around the only entry
    // that is a plain literal.
    for (const std::string& line :
         {"handset: " + root + "\n", std::string("screen: 480x640\n"), "registry: " + root + "/registry.db\n",
          "file system: " + root + "/fs\n", "debug log: " + root + "/debug.log\n"}) {
        EXPECT_TRUE(Contains(r.out, line)) << line << " missing from\n" << r.out;
    }
    std::string bootLine = "handset boot: " + root + " 480x640";
    EXPECT_TRUE(Contains(r.err, bootLine)) << r.err;  // mirrored to stderr

    std::vector<hs::debuglog::Record> records;
    // The log records follow the "debug log: " line, so the text is cut there and the first
    // getline drops that line itself.
    std::istringstream lines(r.out.substr(r.out.find("debug log: ")));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        hs::debuglog::Record record;
        ASSERT_TRUE(hs::debuglog::ParseRecord(line, &record)) << line;
        records.push_back(record);
    }
    // The boot's own line comes before what the programs of its start list write.
    ASSERT_GE(records.size(), 2u) << r.out;
    EXPECT_EQ(records[0].text, "before boot");
    EXPECT_EQ(records[0].pid, ::getpid());
    EXPECT_EQ(records[0].process, hs::debuglog::ProcessName());
    EXPECT_EQ(records[1].text, bootLine);
    // A different pid and process name show that both processes write to the same log.
    EXPECT_NE(records[1].pid, ::getpid());
    EXPECT_NE(records[1].process, records[0].process);
    EXPECT_TRUE(Contains(records[1].process, "handset")) << records[1].process;
    RunTool({"stop"});  // ends the device host the boot started
}

}  // namespace
