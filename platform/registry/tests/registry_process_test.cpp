// Two processes of one handset: shared writes, watches across processes, concurrent writers and a
// writer killed in the middle of its work.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "handset/testing/child_process.h"
#include "handset/errors.h"
#include "handset/handles.h"
#include "handset/host/region.h"
#include "handset/host/registry.h"
#include "handset/host/root.h"
#include "handset/kernel.h"
#include "handset/registry.h"

namespace {

// Runs the registry from two processes at once: the test process calls the registry API itself
// while child programs write, delete, watch or get killed on the same handset. Child starts
// registry_test_child, optionally with pipes for a line protocol, and its exit code carries the
// verdict of commands that need no output. ReadDword and WriteDword open and close a key per call,
// while tests about cached reads hold one key open across the other process's writes. Two tests
// also open registry.db directly through SQLite, to forge a half-finished commit and to check the
// database after a kill.
constexpr DWORD kWaitMs = 20000;  // a guard against a hang, not a way to wait

constexpr auto kPipe = hs::testing::ChildOptions::Stream::kPipe;

// registry_test_child, started on this test's handset.
class Child {
public:
    // kStdio is needed for commands that talk over stdin or stdout, such as writes, flushloop and
    // fill; the others report through their exit code alone.
    enum class Pipes { kNone, kStdio };

    explicit Child(const std::vector<std::string>& args, Pipes pipes = Pipes::kNone)
        : process_(hs::BinDir() + "/registry_test_child", args,
                   pipes == Pipes::kStdio ? hs::testing::ChildOptions{.in = kPipe, .out = kPipe}
                                          : hs::testing::ChildOptions{}) {
        // A failed start is recorded but does not end the test, since the fatal ASSERT macros
        // cannot be used in a constructor.
        EXPECT_TRUE(process_.started());
    }

    // The exit code, or 128 + signal.
    int Wait() { return process_.Wait(); }
    // Drops one trailing newline before handing the text to WriteLine, so "go\n" is passed on as
    // "go".
    void Say(const char* line) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        EXPECT_TRUE(process_.WriteLine(text));
    }
    // False means an empty result, so a blank line ends a reading loop just as the end of output
    // does. Otherwise the newline is put back on the text.
    bool ReadLine(std::string* line) {
        *line = process_.ReadLine();
        if (line->empty()) return false;
        *line += '\n';
        return true;
    }
    // SIGKILL cannot be caught, so the child runs no cleanup, whatever it was in the middle of.
    // Wait then gives 128 + 9 = 137.
    void Kill() { process_.Kill(SIGKILL); }

private:
    hs::testing::ChildProcess process_;
};

int RunChild(const std::vector<std::string>& args) {
    return Child(args).Wait();
}

// Returns 0xFFFFFFFF when the open or the query fails. A caller that must tell this from a stored
// value passes `rc`, which receives the error of whichever call failed first.
DWORD ReadDword(const wchar_t* path, const wchar_t* name, LONG* rc = nullptr) {
    HKEY key = nullptr;
    DWORD value = 0xFFFFFFFF, size = sizeof value;
    LONG r = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, 0, &key);
    if (r == ERROR_SUCCESS) {
        r = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
        RegCloseKey(key);
    }
    if (rc) *rc = r;
    return value;
}

// Creates the key when it is missing, so tests need no setup step before their first write.
LONG WriteDword(const wchar_t* path, const wchar_t* name, DWORD value) {
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, 0, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    rc = RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
    return rc;
}

// A manual-reset event that starts unsignalled: once set it stays set through any number of waits,
// until ResetEvent. With the default of 0 ms, Signalled polls without waiting.
class Event {
public:
    Event() : h_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Event() { CloseHandle(h_); }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    HANDLE get() const { return h_; }
    bool Signalled(DWORD ms = 0) const { return WaitForSingleObject(h_, ms) == WAIT_OBJECT_0; }

private:
    HANDLE h_;
};

TEST(RegistryProcesses, EachSeesTheOthersWritesAtOnce) {
    ASSERT_EQ(WriteDword(L"SOFTWARE\\Test\\Shared", L"FromParent", 11), ERROR_SUCCESS);
    // The child asks for the name in lower case although it was written as FromParent, so this
    // also covers lookup regardless of case.
    EXPECT_EQ(RunChild({"expect", "SOFTWARE\\Test\\Shared", "fromparent", "11"}), 0);
    EXPECT_EQ(RunChild({"set", "SOFTWARE\\Test\\Shared", "FromChild", "22"}), 0);
    EXPECT_EQ(ReadDword(L"SOFTWARE\\Test\\Shared", L"FromChild"), 22u);
}

TEST(RegistryProcesses, AnOpenKeySeesEveryWriteOfAnotherProcessAtItsNextRead) {
    const wchar_t* path = L"SOFTWARE\\Test\\Open\\Key";
    ASSERT_EQ(WriteDword(path, L"V", 1), ERROR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, 0, &key), ERROR_SUCCESS);
    auto read = [&](DWORD* value) {
        DWORD size = sizeof *value;
        return RegQueryValueExW(key, L"V", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
    };
    // One write made by another process, with the result that the very next read through the open
    // key must give. `value` is compared only when `rc` is ERROR_SUCCESS.
    struct Step {
        const char* what;
        std::vector<std::string> args;  // of registry_test_child, or the handset tool's after "handset"
        bool tool;
        LONG rc;
        DWORD value;
    };
    // The order matters, as each step starts from what the one before left: V goes from 1 to 2, to
    // 3, is deleted, comes back as 4, and finally loses its key. The key delete has to be last
    // because the open handle stays on a deleted key from then on.
    const Step steps[] = {
        {"a write", {"set", "SOFTWARE\\Test\\Open\\Key", "V", "2"}, false, ERROR_SUCCESS, 2},
        {"the tool's reg set",
         {"reg", "set", "HKLM\\SOFTWARE\\Test\\Open\\Key", "V", "dword", "00000003"},
         true,
         ERROR_SUCCESS,
         3},
        {"a value delete", {"delete", "SOFTWARE\\Test\\Open\\Key", "V"}, false, ERROR_FILE_NOT_FOUND, 0},
        {"a write of the value read as missing",
         {"set", "SOFTWARE\\Test\\Open\\Key", "V", "4"},
         false,
         ERROR_SUCCESS,
         4},
        {"a delete of a key above", {"deletekey", "SOFTWARE\\Test\\Open"}, false, ERROR_KEY_DELETED, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        DWORD before = 0;
        LONG first = read(&before);
        // The repeated read gives the handle a chance to answer from its cache, so the write that
        // follows has a kept result to invalidate, including a kept "not found".
        ASSERT_EQ(read(&before), first);
        int code =
            s.tool ? hs::testing::ChildProcess(hs::BinDir() + "/handset", s.args).Wait() : RunChild(s.args);
        ASSERT_EQ(code, 0);
        DWORD after = 0;
        EXPECT_EQ(read(&after), s.rc);
        if (s.rc == ERROR_SUCCESS) {
            EXPECT_EQ(after, s.value);
        }
    }
    RegCloseKey(key);
}

TEST(RegistryProcesses, AWriterKilledBeforeItCountedItsCommitLeavesNoStaleRead) {
    // What a writer killed between its COMMIT and its count leaves: its mark in the registry's
    // section of the shared region (the store's layout), and a row no count speaks of.
    struct Section {
        std::atomic<uint64_t> writes;
        std::atomic<uint64_t> committing;
        char rest[48];
    };
    // Asks for the section by name, with a size of 8 + 8 + 48 = 64 bytes and layout 2. These must
    // agree with the store's own, or the mark below would not land where the store looks for it.
    auto* section = static_cast<Section*>(hs::RegionSection("registry.writes", sizeof(Section), {}, 2));
    const wchar_t* path = L"SOFTWARE\\Test\\Killed\\Mid";
    ASSERT_EQ(WriteDword(path, L"V", 1), ERROR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, 0, &key), ERROR_SUCCESS);
    auto read = [&] {
        DWORD value = 0, size = sizeof value;
        EXPECT_EQ(RegQueryValueExW(key, L"V", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
                  ERROR_SUCCESS);
        return value;
    };
    ASSERT_EQ(read(), 1u);
    // By now the handle can hold V = 1 in its cache under the current write count.
    ASSERT_EQ(read(), 1u);

    // A non-zero mark stands for a commit under way. The SQL below does not move the write count,
    // so a cache that went by the count alone would go on answering 1.
    section->committing.store(999999999);  // no process of this test
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(hs::RootPath("registry.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    // Waits up to 20 seconds for a lock held by another connection instead of failing at once with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(db, 20000);
    // The blob is the DWORD 2 in little-endian bytes. The lookup uses lower-case text because the
    // columns it compares, `folded` and `path`, hold folded names.
    ASSERT_EQ(sqlite3_exec(db,
                           "UPDATE vals SET data=x'02000000' WHERE folded='v' AND key=(SELECT id FROM keys "
                           "WHERE path='hkey_local_machine\\software\\test\\killed\\mid')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // An UPDATE that matches no row still returns SQLITE_OK, so the row count is what proves the
    // value was changed.
    ASSERT_EQ(sqlite3_changes(db), 1);
    sqlite3_close(db);
    EXPECT_EQ(read(), 2u);
    EXPECT_EQ(read(), 2u);

    // The next write takes the mark over and clears it.
    ASSERT_EQ(WriteDword(path, L"V", 3), ERROR_SUCCESS);
    EXPECT_EQ(section->committing.load(), 0u);
    EXPECT_EQ(read(), 3u);
    RegCloseKey(key);
}

TEST(RegistryProcesses, WatchesFireForWritesOfAnotherProcess) {
    // Set before the key exists; fires for the value only.
    Event value, other, key;
    // Both watches name the same key but different values, so the write of V has to select the
    // first and pass over the second.
    auto valueWatch =
        hs::registry::WatchValue(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Test\\Watched", L"V", value.get());
    auto otherWatch =
        hs::registry::WatchValue(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Test\\Watched", L"W", other.get());
    ASSERT_NE(valueWatch, 0u);
    ASSERT_NE(otherWatch, 0u);
    EXPECT_EQ(RunChild({"set", "SOFTWARE\\Test\\Watched", "V", "7"}), 0);
    EXPECT_TRUE(value.Signalled(kWaitMs));
    // RunChild has returned, so the child has ended and this poll comes after everything it did.
    EXPECT_FALSE(other.Signalled());
    EXPECT_EQ(ReadDword(L"SOFTWARE\\Test\\Watched", L"V"), 7u);

    // Writing the same value again is a write too, and CE's key watch sees it as well.
    ResetEvent(value.get());
    HKEY watched = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Test\\Watched", 0, 0, &watched), ERROR_SUCCESS);
    // FALSE leaves out the subtree, and the filter asks for value writes only, so a write of V
    // directly in this key is enough to signal it.
    HANDLE change = CeFindFirstRegChange(watched, FALSE, REG_NOTIFY_CHANGE_LAST_SET);
    ASSERT_NE(change, INVALID_HANDLE_VALUE);
    EXPECT_EQ(RunChild({"set", "SOFTWARE\\Test\\Watched", "V", "7"}), 0);
    EXPECT_TRUE(value.Signalled(kWaitMs));
    EXPECT_EQ(WaitForSingleObject(change, kWaitMs), WAIT_OBJECT_0);
    EXPECT_TRUE(CeFindCloseRegChange(change));
    RegCloseKey(watched);
    EXPECT_TRUE(hs::registry::Unwatch(valueWatch));
    EXPECT_TRUE(hs::registry::Unwatch(otherWatch));
}

TEST(RegistryProcesses, WatchesOfAnEndedProcessMakeRoom) {
    std::string line;
    {
        // The child adds watches until WatchValue returns 0, prints the count and the last error,
        // and exits without removing them, so its entries remain in the shared table.
        Child child({"fill"}, Child::Pipes::kStdio);
        ASSERT_TRUE(child.ReadLine(&line));
        ASSERT_EQ(child.Wait(), 0);
    }
    unsigned count = 0, error = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%u %u", &count, &error), 2) << line;
    EXPECT_GE(count, 1000u);
    EXPECT_EQ(error, static_cast<unsigned>(ERROR_NOT_ENOUGH_MEMORY));
    Event event;
    auto id = hs::registry::WatchValue(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Test\\Fill", L"v1", event.get());
    // With the table full, Add succeeds only by taking over a slot whose owning process no longer
    // lives.
    ASSERT_NE(id, 0u);
    // This write can also match a v1 entry left by the child. Notify frees such an entry when its
    // event can no longer be signalled.
    ASSERT_EQ(WriteDword(L"SOFTWARE\\Test\\Fill", L"v1", 1), ERROR_SUCCESS);
    // Polls without waiting: for a write of this same process the event must be set by the time
    // the call returns.
    EXPECT_TRUE(event.Signalled());
    EXPECT_TRUE(hs::registry::Unwatch(id));
}

TEST(RegistryProcesses, InterleavedWritersLoseNothing) {
    constexpr int kCount = 1000;
    Child child({"writes", std::to_string(kCount), "C"}, Child::Pipes::kStdio);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Test\\Interleaved", 0, nullptr, 0, 0, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    // The child blocks on stdin until this line arrives, so its loop runs alongside the one below
    // instead of finishing first.
    child.Say("go\n");
    for (DWORD i = 0; i < kCount; ++i) {
        std::wstring name = L"P" + std::to_wstring(i);
        ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), 4),
                  ERROR_SUCCESS);
    }
    ASSERT_EQ(child.Wait(), 0);
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    // P0 to P999 and C0 to C999 make 2000 values; a smaller number means one writer's commit
    // dropped another's.
    EXPECT_EQ(values, 2u * kCount);
    for (DWORD i = 0; i < kCount; ++i) {
        for (const wchar_t* prefix : {L"P", L"C"}) {
            std::wstring name = prefix + std::to_wstring(i);
            DWORD value = 0xFFFFFFFF, size = 4;
            ASSERT_EQ(
                RegQueryValueExW(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
                ERROR_SUCCESS);
            // The count alone would not notice values stored under the wrong name, so each one
            // must also hold its own index.
            ASSERT_EQ(value, i);
        }
    }
    RegCloseKey(key);
}

TEST(RegistryProcesses, AKilledWriterLeavesEveryFlushedValue) {
    constexpr DWORD kAtLeast = 200;
    DWORD flushed = 0;
    {
        Child child({"flushloop"}, Child::Pipes::kStdio);
        std::string line;
        // The child prints an index only after RegFlushKey succeeded for it, so the last line read
        // is a lower bound: more values may have been written. If the child stops early the loop
        // ends too, and the ASSERT_GE below catches it.
        while (child.ReadLine(&line)) {
            flushed = static_cast<DWORD>(std::stoul(line));
            if (flushed >= kAtLeast) break;
        }
        child.Kill();
        EXPECT_EQ(child.Wait(), 128 + SIGKILL);
    }
    ASSERT_GE(flushed, kAtLeast);
    // The bound is inclusive because `flushed` is an index: reading up to 200 means v0 to v200,
    // which is 201 values.
    for (DWORD i = 0; i <= flushed; ++i) {
        std::wstring name = L"v" + std::to_wstring(i);
        LONG rc = 0;
        ASSERT_EQ(ReadDword(L"SOFTWARE\\Test\\Killed", name.c_str(), &rc), i) << "v" << i;
    }
    // The database is whole, and this process writes on.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(hs::RootPath("registry.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* check = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
    sqlite3_close(db);
    EXPECT_EQ(WriteDword(L"SOFTWARE\\Test\\Killed", L"after", 1), ERROR_SUCCESS);
}

}  // namespace
