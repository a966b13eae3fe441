// The start list as the registry gives it, and the readiness of what it started.
#include <gtest/gtest.h>

#include "handset/host/init.h"
#include "handset/host/registry.h"
#include "handset/host/text.h"
#include "windows.h"

namespace {

// ASSERT_EQ needs a void function and leaves only this helper: the test is marked failed but runs
// on.
void Set(const std::wstring& name, DWORD type, const std::string& data) {
    ASSERT_EQ(hs::registry::SetStoredValue(HKEY_LOCAL_MACHINE, L"Init", name, type, data), ERROR_SUCCESS);
}

// Adds the terminating NUL that ReadStartList has to cut off again.
std::string Text(const std::wstring& text) {
    return hs::ToUtf16LeBytes(text + L'\0');
}

TEST(StartList, EntriesInNumberOrderWithTheirDependencies) {
    hs::registry::SetStoredValue(HKEY_LOCAL_MACHINE, L"Init", L"", REG_SZ, "");
    // Clears the key, so that values already there do not join the list or the count of problems.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"Init");
    Set(L"Launch50", REG_SZ, Text(L"Pelara2D.exe"));
    // The words 20 and 30. The length is given because the literal holds NUL bytes, at the first
    // of which the string would otherwise end.
    Set(L"Depend50", REG_BINARY, std::string("\x14\x00\x1e\x00", 4));
    Set(L"Launch20", REG_SZ, Text(L"services.exe"));
    Set(L"Launch30", REG_DWORD, std::string(4, '\0'));         // not text
    Set(L"Depend60", REG_BINARY, std::string("\x14\x00", 2));  // no Launch60
    Set(L"Depend20", REG_BINARY, std::string("\x01", 1));      // not whole words
    Set(L"LaunchX", REG_SZ, Text(L"other.exe"));               // not a launch number
    std::vector<std::string> problems;
    std::vector<hs::init::StartEntry> list = hs::init::ReadStartList(&problems);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].number, 20u);
    EXPECT_EQ(list[0].program, L"services.exe");
    EXPECT_TRUE(list[0].depends.empty());
    EXPECT_EQ(list[1].number, 50u);
    // 30 stays in the list although Launch30 was refused: dependencies are not matched against the
    // entries.
    EXPECT_EQ(list[1].depends, (std::vector<DWORD>{20, 30}));
    // Launch30, Depend60 and Depend20; LaunchX is passed over without a word.
    EXPECT_EQ(problems.size(), 3u);
}

TEST(StartList, SignalStartedSetsTheEventTheBootWaitsFor) {
    // Manual-reset, so the successful wait below does not clear it and the last check can still
    // find it set.
    HANDLE started = CreateEventW(nullptr, TRUE, FALSE, hs::init::StartedEventName(20).c_str());
    ASSERT_NE(started, nullptr);
    EXPECT_EQ(WaitForSingleObject(started, 0), WAIT_TIMEOUT);
    SignalStarted(20);
    EXPECT_EQ(WaitForSingleObject(started, 0), WAIT_OBJECT_0);
    CloseHandle(started);
    // It stays set while the signalling process lives.
    HANDLE later = OpenEventW(EVENT_ALL_ACCESS, FALSE, hs::init::StartedEventName(20).c_str());
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(WaitForSingleObject(later, 0), WAIT_OBJECT_0);
    CloseHandle(later);
}

}  // namespace
