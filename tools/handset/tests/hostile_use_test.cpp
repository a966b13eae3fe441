// The handset under hostile use: a process that takes every handle it may, and bad input
// through the tool. Each bad input fails with a message naming the cause and changes nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sqlite3.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "handset/debug.h"
#include "handset/host/root.h"
#include "handset/testing/handset_test.h"
#include "tool_runner.h"

namespace {

using hs::testing::TestRoot;
using tool_runner::Result;
using tool_runner::RunTool;

// Puts the tool through handle exhaustion, bad arguments and files, damaged registry databases and
// control characters in the log, and judges it by exit code, error text and what is left
// afterwards. Most cases go through RunTool on the test's own handset. The boot tests make
// separate handsets below TestRoot and name them with --root, so the damage stays in those
// directories. LogOnATerminal starts the tool itself, since RunTool collects output through a pipe
// and the log verb prints differently to a terminal.
constexpr DWORD kWaitMs = 30000;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A file that cannot be opened gives an empty string; the sscanf on the hog's report then does not
// return 2, and the test stops there.
std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Quota, AHogHoldingItsWholeQuotaLeavesThePhoneUsable) {
    // The named event is made before the program runs, so its signal is not lost. Manual reset
    // keeps it signalled once set.
    HANDLE full = CreateEventW(nullptr, TRUE, FALSE, L"quotahog.full");
    ASSERT_TRUE(full);
    Result run = RunTool({"run", "QuotaHog.exe"});
    ASSERT_EQ(run.exit, 0) << run.err;
    // The first line of the output of `run` is the process id, which the `ps` and `stop` checks
    // below look for.
    const std::string pid = run.out.substr(0, run.out.find('\n'));
    ASSERT_EQ(WaitForSingleObject(full, kWaitMs), WAIT_OBJECT_0);

    // It was refused with an error, not ended: the quota, not the table, stopped it.
    unsigned count = 0;
    unsigned long error = 0;
    ASSERT_EQ(std::sscanf(Slurp(hs::RootPath("quotahog.txt")).c_str(), "%u %lu", &count, &error), 2);
    EXPECT_EQ(error, static_cast<unsigned long>(ERROR_NOT_ENOUGH_QUOTA));
    // A floor on the count shows that the program really held many handles and was not refused at
    // the start.
    EXPECT_GT(count, 1000u);

    // Others still make objects, start, list it and end it.
    HANDLE mine = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    EXPECT_TRUE(mine);
    CloseHandle(mine);
    Result ps = RunTool({"ps"});
    ASSERT_EQ(ps.exit, 0) << ps.err;
    EXPECT_TRUE(Contains(ps.out, "process " + pid + " \\Windows\\QuotaHog.exe")) << ps.out;
    Result stop = RunTool({"stop"});
    ASSERT_EQ(stop.exit, 0) << stop.err;
    EXPECT_TRUE(Contains(stop.out, "terminated " + pid + " \\Windows\\QuotaHog.exe")) << stop.out;
    Result after = RunTool({"ps"});
    EXPECT_FALSE(Contains(after.out, "QuotaHog")) << after.out;
    CloseHandle(full);
}

struct BadInput {
    std::vector<std::string> args;
    std::string cause;  // what the message must say
};

TEST(BadInput, FailsNamingTheCauseAndChangesNothing) {
    const std::string root = hs::RootDir();  // the test's handset, made now
    std::filesystem::create_directory(root + "/a-directory");
    const std::string missing = root + "/no-such-phone";
    const std::string big = root + "/big.reg";
    std::ofstream(big)
        << "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Bad]\n\"big\"=\""
        << std::string(size_t(1) << 20, 't') << "\"\n";
    const std::string deep = root + "/deep.reg";
    std::ofstream(deep) << "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE" << [] {
        std::string levels;
        for (int i = 0; i < 2000; ++i) levels += "\\k";
        return levels;
    }() << "]\n";
    // 1600-12-31T23:59:59 is one second before the accepted range. 30 February lies within the
    // years but is no calendar date, and gets the same message. /dev/zero never ends, so its kind
    // has to be checked before anyone tries to read it whole.
    const std::vector<BadInput> cases = {
        {{"screenshot", "/dev/null"}, "/dev/null exists and is not a regular file"},
        {{"screenshot", root + "/a-directory"}, "is not a regular file"},
        {{"time", "set", "1600-12-31T23:59:59"}, "from 1601 to 9999"},
        {{"time", "set", "2024-02-30T00:00:00"}, "from 1601 to 9999"},
        {{"reg", "import", "/dev/zero"}, "/dev/zero is not a regular file"},
        {{"reg", "import", deep}, "line 3: the key is more than 999 levels deep"},
        {{"reg", "set", "HKLM\\SOFTWARE\\Bad", "line\nbreak", "dword", "1"}, "holds a line break"},
        {{"reg", "import", big}, "line 4: the value is larger than 1048576 bytes"},
        {{"--root", missing, "reg", "get", "HKLM"}, "no handset at " + missing},
        {{"--root", missing, "ps"}, "no handset at " + missing},
        {{"--root", missing, "log"}, "no handset at " + missing},
    };
    // The full listing of HKLM is kept as text and compared after the last case, so a key left by
    // a half-done import would show.
    Result before = RunTool({"reg", "get", "HKLM"});
    ASSERT_EQ(before.exit, 0) << before.err;
    for (const BadInput& c : cases) {
        Result r = RunTool(c.args);
        EXPECT_NE(r.exit, 0) << c.args[0] << " " << c.args[1];
        EXPECT_TRUE(Contains(r.err, c.cause)) << r.err;
        EXPECT_FALSE(Contains(r.err, "abort")) << r.err;
    }
    // A --root that does not exist must be refused, not created by the command that names it.
    EXPECT_FALSE(std::filesystem::exists(missing));
    // /dev/null must still be a character device: a screenshot saved by replacing its target would
    // have left a regular file there.
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(RunTool({"reg", "get", "HKLM"}).out, before.out);
}

TEST(Boot, ADamagedRegistryIsRefusedByItsCause) {
    struct Case {
        const char* what;
        uintmax_t size;  // registry.db cut to this size
        const char* cause;
    };
    // 100 bytes is just the SQLite file header, so the file is recognised but its first page is
    // incomplete. An empty file is a valid empty database to SQLite and opens without error, so
    // that refusal has to come from looking for the keys.
    const Case cases[] = {
        {"truncated", 100, "registry.db cannot be opened (registry store: database disk image is malformed)"},
        {"empty", 0, "registry.db holds none of the image's keys"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string phone = TestRoot() + "/" + c.what;
        ASSERT_EQ(RunTool({"--root", phone, "init"}).exit, 0);
        // init leaves nothing in the WAL: the file alone holds the defaults.
        EXPECT_EQ(std::filesystem::file_size(phone + "/registry.db-wal"), 0u);
        std::filesystem::resize_file(phone + "/registry.db", c.size);
        Result boot = RunTool({"--root", phone, "boot"});
        EXPECT_EQ(boot.exit, 1);
        EXPECT_TRUE(Contains(boot.err, std::string("handset: boot: ") + c.cause)) << boot.err;
        EXPECT_FALSE(Contains(boot.out, "started")) << boot.out;
    }
}

// What a crash leaves when the log holds writes, with one committed page damaged: SQLite would
// drop the pages after it without a word.
TEST(Boot, ADamagedLogIsRefusedByItsCause) {
    const std::string phone = TestRoot() + "/wal";
    ASSERT_EQ(RunTool({"--root", phone, "init"}).exit, 0);
    const std::string db = phone + "/registry.db";
    sqlite3* connection = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &connection), SQLITE_OK);
    // Without automatic checkpoints the commits below stay in the log instead of being moved into
    // the database file.
    sqlite3_exec(connection, "PRAGMA wal_autocheckpoint=0", nullptr, nullptr, nullptr);
    // Setting a name to itself changes no data but still writes pages, so each round adds a commit
    // to the log.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(sqlite3_exec(connection, "UPDATE keys SET name=name", nullptr, nullptr, nullptr),
                  SQLITE_OK);
    // The copies must be taken while the connection is open. Closing the last connection
    // checkpoints the log and deletes it, so the copies are renamed back afterwards to restore the
    // state of a crash.
    std::filesystem::copy_file(db, db + ".crash");
    std::filesystem::copy_file(db + "-wal", db + "-wal.crash");
    sqlite3_close(connection);
    std::filesystem::rename(db + ".crash", db);
    std::filesystem::rename(db + "-wal.crash", db + "-wal");
    {
        std::fstream wal(db + "-wal", std::ios::in | std::ios::out | std::ios::binary);
        // A log file starts with a 32-byte header, and each frame has a 24-byte header before its
        // page. Offset 32 + 24 + 200 = 256 is therefore byte 200 of the first frame's page, which
        // its checksum covers.
        wal.seekp(32 + 24 + 200);
        wal.put('\x5A');
    }
    Result boot = RunTool({"--root", phone, "boot"});
    EXPECT_EQ(boot.exit, 1);
    EXPECT_TRUE(Contains(boot.err, "handset: boot: registry.db-wal is damaged")) << boot.err;
    EXPECT_FALSE(Contains(boot.out, "started")) << boot.out;
}

// `handset log` with a terminal for its output, as a person runs it.
std::string LogOnATerminal() {
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master, 0);
    EXPECT_EQ(::grantpt(master), 0);
    EXPECT_EQ(::unlockpt(master), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The terminal side is opened in the child alone, as its standard output. When the tool exits
    // nobody holds that side, and the read loop on the master ends.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, ::ptsname(master), O_RDWR, 0);
    char tool[] = HANDSET_TOOL, verb[] = "log";
    char* argv[] = {tool, verb, nullptr};
    pid_t pid = -1;
    EXPECT_EQ(::posix_spawn(&pid, HANDSET_TOOL, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    std::string out;
    char buffer[4096];
    // Reading comes before waitpid: a tool with more output than the terminal buffers would block
    // in its write and never exit if it were waited for first.
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) out.append(buffer, size_t(n));
    ::waitpid(pid, nullptr, 0);
    ::close(master);
    return out;
}

TEST(Log, ControlCharactersReachATerminalEscaped) {
    OutputDebugStringW(L"control: bell\x07 colour\x1b[31m tab\tend\n");
    const std::string shown = LogOnATerminal();
    // The tab is passed through as it is, while the bell and the escape character become visible
    // text.
    EXPECT_TRUE(Contains(shown, "control: bell\\x07 colour\\x1B[31m tab\tend")) << shown;
    EXPECT_FALSE(Contains(shown, "\x1b")) << shown;
    EXPECT_TRUE(Contains(RunTool({"log"}).out, "colour\x1b[31m"));  // a pipe gets the bytes
}

}  // namespace
