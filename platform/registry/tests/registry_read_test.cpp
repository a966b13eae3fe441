// Reads on an open key answer from what the handle read before only while nothing was written:
// every write, by whatever path or thread, is seen by the very next read.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "handset/errors.h"
#include "handset/host/registry.h"
#include "handset/registry.h"

namespace {

// Checks that a read through an already open key never returns a result older than the last
// finished write. The first test goes through a table of write paths: it warms the handle with two
// reads, changes the registry by another route, and compares the very next read. The second lets
// one thread write rising numbers while three others read through a single shared handle. Both
// tests use the same key and delete its parent when done, so neither finds values left by the
// other.
constexpr const wchar_t* kAbove = L"SOFTWARE\\Test\\Fresh";
// Lies directly below kAbove, so deleting kAbove takes this key with it while handles to it are
// still open.
constexpr const wchar_t* kPath = L"SOFTWARE\\Test\\Fresh\\Key";

LONG SetDword(HKEY key, const wchar_t* name, DWORD value) {
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

LONG ReadDword(HKEY key, const wchar_t* name, DWORD* value) {
    // The size is both input and output, so it has to be set to 4 again for each call.
    DWORD size = sizeof *value;
    return RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
}

// Puts the .reg header and its blank line before `lines`, so callers pass only sections and
// values. A failed import is recorded here with its error text, and callers may ignore the result.
bool Import(const std::string& lines) {
    std::string error;
    bool ok = hs::registry::ImportRegText("Windows Registry Editor Version 5.00\n\n" + lines, &error);
    EXPECT_TRUE(ok) << error;
    return ok;
}

TEST(RegistryReads, EveryWritePathIsSeenByTheNextRead) {
    const std::string section = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\Fresh\\Key]\n";
    // `write` is given a second handle to the key, never the one that reads. `rc` and `value` are
    // what the reader must get afterwards, with `value` compared only on success.
    struct Case {
        const char* what;
        const wchar_t* name;  // read before and after the write
        std::function<void(HKEY other)> write;
        LONG rc;
        DWORD value;
    };
    // The first case writes `v` while the reader asks for `V`. Kept entries are matched by exact
    // spelling, so the write has to invalidate the entry kept under the other spelling as well.
    const Case cases[] = {
        {"RegSetValueExW on another handle", L"V", [](HKEY k) { SetDword(k, L"v", 2); }, ERROR_SUCCESS, 2},
        {"RegSetValueExW of a value read as missing", L"W", [](HKEY k) { SetDword(k, L"W", 3); },
         ERROR_SUCCESS, 3},
        {"RegDeleteValueW", L"V", [](HKEY k) { RegDeleteValueW(k, L"V"); }, ERROR_FILE_NOT_FOUND, 0},
        {"RegDeleteKeyW of the key", L"V", [](HKEY) { RegDeleteKeyW(HKEY_LOCAL_MACHINE, kPath); },
         ERROR_KEY_DELETED, 0},
        {"RegDeleteKeyW of a key above", L"V", [](HKEY) { RegDeleteKeyW(HKEY_LOCAL_MACHINE, kAbove); },
         ERROR_KEY_DELETED, 0},
        {"the tool's set", L"V",
         [](HKEY) {
             DWORD four = 4;
             // The length is given explicitly because the DWORD's bytes include zeros, at which a
             // string built from a plain pointer would end.
             EXPECT_EQ(hs::registry::SetStoredValue(HKEY_LOCAL_MACHINE, kPath, L"V", REG_DWORD,
                                                    std::string(reinterpret_cast<const char*>(&four), 4)),
                       ERROR_SUCCESS);
         },
         ERROR_SUCCESS, 4},
        {"an import that sets", L"V", [&](HKEY) { Import(section + "\"V\"=dword:00000005\n"); },
         ERROR_SUCCESS, 5},
        {"an import that deletes the value", L"V", [&](HKEY) { Import(section + "\"V\"=-\n"); },
         ERROR_FILE_NOT_FOUND, 0},
        {"an import that deletes the key", L"V",
         [](HKEY) { Import("[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\Fresh\\Key]\n"); }, ERROR_KEY_DELETED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HKEY other = nullptr, reader = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPath, 0, nullptr, 0, 0, nullptr, &other, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(SetDword(other, L"V", 1), ERROR_SUCCESS);
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPath, 0, 0, &reader), ERROR_SUCCESS);
        // Read twice: what the handle answers from is what the write must replace.
        DWORD before = 0;
        // For W this first read fails with ERROR_FILE_NOT_FOUND. Such an error is kept like a
        // value, so the write that creates W has to displace it.
        LONG first = ReadDword(reader, c.name, &before);
        ASSERT_EQ(ReadDword(reader, c.name, &before), first);
        c.write(other);
        DWORD after = 0;
        EXPECT_EQ(ReadDword(reader, c.name, &after), c.rc);
        if (c.rc == ERROR_SUCCESS) {
            EXPECT_EQ(after, c.value);
        }
        RegCloseKey(reader);
        RegCloseKey(other);
        // Removes everything the case left, such as W, so the next one starts with V = 1 alone.
        // The result is not checked because a case may already have deleted this key itself.
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, kAbove);
    }
}

TEST(RegistryReads, ThreadsReadingOneHandleNeverSeeAnOlderValueThanWasWritten) {
    constexpr DWORD kWrites = 300;
    constexpr int kReads = 20000;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPath, 0, nullptr, 0, 0, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // N exists before any thread starts, so a reader cannot find it missing, and its 0 matches the
    // initial `written`.
    ASSERT_EQ(SetDword(key, L"N", 0), ERROR_SUCCESS);
    std::atomic<DWORD> written{0};  // the last value whose write has returned
    std::thread writer([&] {
        HKEY own = nullptr;
        // A failed ASSERT in here returns from the lambda only, so the thread still ends and can
        // be joined.
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPath, 0, 0, &own), ERROR_SUCCESS);
        for (DWORD i = 1; i <= kWrites; ++i) {
            ASSERT_EQ(SetDword(own, L"N", i), ERROR_SUCCESS);
            // Stored only after the write has returned, so a reader that loads i may demand at
            // least i from its next read.
            written.store(i, std::memory_order_release);
        }
        RegCloseKey(own);
    });
    std::vector<std::thread> readers;
    std::atomic<int> stale{0}, failed{0};
    for (int r = 0; r < 3; ++r) {
        // All three readers use the same `key` and so share what it keeps, while the writer has a
        // handle of its own.
        readers.emplace_back([&] {
            for (int i = 0; i < kReads; ++i) {
                // `least` must be loaded before the read. If it is 7, the read may give 7, or 8
                // when a write lands in between, but 6 is stale. Loaded afterwards, it could be
                // newer than a correct result.
                DWORD least = written.load(std::memory_order_acquire), value = 0;
                if (ReadDword(key, L"N", &value) != ERROR_SUCCESS) {
                    failed.fetch_add(1);
                } else if (value < least || value > kWrites) {
                    stale.fetch_add(1);
                }
            }
        });
    }
    writer.join();
    for (auto& t : readers) t.join();
    // The counters cover 3 × 20000 = 60000 reads and are final here, since all threads have been
    // joined.
    EXPECT_EQ(stale.load(), 0);
    EXPECT_EQ(failed.load(), 0);
    DWORD last = 0;
    EXPECT_EQ(ReadDword(key, L"N", &last), ERROR_SUCCESS);
    // With the writer finished, the shared handle must settle on the last number, 300, and not on
    // one that a slower reader kept.
    EXPECT_EQ(last, kWrites);
    RegCloseKey(key);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kAbove);
}

}  // namespace
