// The command line's slot and the launcher record: its values, what it leaves, and "UpTime" last
// as a watcher in another process sees it.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "handset/clock.h"
#include "handset/kernel.h"
#include "handset/registry.h"
#include "handset/state_notify.h"
#include "handset/testing/child_process.h"
#include "launcher_record.h"

namespace {

using listlauncher::LauncherChoice;

// Tests how a command line becomes a slot number and how a choice is written to that slot's
// registry key, calling both functions directly and reading the values back. The order of the
// writes can be seen only from outside, so the last test starts the disabled one as a child
// process. The child sets its watch, prints "ready", waits for "UpTime" to change and prints the
// record it finds at that moment. The parent must not write before it has read "ready". The record
// tests share the key of slot 5.
constexpr wchar_t kSlot5[] = L"\\SOFTWARE\\Qor\\Pelara2D\\Launcher\\5";

std::wstring String(const wchar_t* key, const wchar_t* name) {
    wchar_t value[MAX_PATH] = {};
    return SUCCEEDED(RegistryGetString(HKEY_LOCAL_MACHINE, key, name, value, MAX_PATH)) ? value : L"<none>";
}

DWORD Dword(const wchar_t* key, const wchar_t* name) {
    // A start value that no test expects, so a value that cannot be read is not taken for a stored
    // 0.
    DWORD value = 0xFFFFFFFF;
    RegistryGetDWORD(HKEY_LOCAL_MACHINE, key, name, &value);
    return value;
}

TEST(LauncherRecord, TheCommandLineIsReadAsADecimalSlot) {
    struct Case {
        const wchar_t* line;
        int slot;
    };
    // Blanks and one sign may lead, and reading stops at the first character that is no digit:
    // "+7x" gives 7 and "12 3" gives 12. A sign with no digit right behind it gives 0. Numbers out
    // of range stop at the limits of int, so 2147483648 gives 2147483647.
    const Case cases[] = {
        {L"", 0},
        {L"5", 5},
        {L"  -1", -1},
        {L"\t17", 17},
        {L"18", 18},
        {L"+7x", 7},
        {L"12 3", 12},
        {L"abc", 0},
        {L"- 3", 0},
        {L"2147483647", INT_MAX},
        {L"2147483648", INT_MAX},
        {L"99999999999999999999", INT_MAX},
        {L"-2147483649", INT_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(listlauncher::SlotOfCommandLine(c.line), c.slot) << c.line;
    EXPECT_EQ(listlauncher::SlotOfCommandLine(nullptr), 0);
}

TEST(LauncherRecord, TheRecordKeepsWhatItDoesNotWriteAndStampsTheUtcTime) {
    // These two values are set beforehand so that the test can tell a value left alone from one
    // that was overwritten or deleted.
    ASSERT_TRUE(SUCCEEDED(RegistrySetString(HKEY_LOCAL_MACHINE, kSlot5, L"IconPath", L"\\Windows\\old.png")));
    ASSERT_TRUE(SUCCEEDED(RegistrySetDWORD(HKEY_LOCAL_MACHINE, kSlot5, L"IsLock", 1)));
    LauncherChoice choice;
    choice.type = 0;
    choice.path = L"\\Windows\\Start Menu\\Programs\\Folder View.lnk";
    choice.displayName = L"Folder View";
    SYSTEMTIME before{};
    // Taken just before the write, in UTC like the stamp, so the two can differ by no more than
    // the time the write takes.
    GetSystemTime(&before);
    ASSERT_TRUE(listlauncher::WriteLauncherRecord(5, choice));

    EXPECT_EQ(Dword(kSlot5, L"Type"), 0u);
    EXPECT_EQ(String(kSlot5, L"Path"), choice.path);
    EXPECT_EQ(String(kSlot5, L"DispName"), L"Folder View");
    EXPECT_EQ(String(kSlot5, L"IconPath"), L"\\Windows\\old.png") << "a kind 0 program writes no icon";
    EXPECT_EQ(Dword(kSlot5, L"IsLock"), 1u);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    const std::wstring upTime = String(kSlot5, L"UpTime");
    ASSERT_EQ(swscanf(upTime.c_str(), L"%d,%d,%d,%d,%d,%d", &y, &mo, &d, &h, &mi, &s), 6) << upTime;
    EXPECT_EQ(y, before.wYear);
    EXPECT_EQ(mo, before.wMonth);
    EXPECT_EQ(d, before.wDay);
    // Compares seconds of the day, so a change of minute or hour between the two readings does no
    // harm: 10:59:59 is 39599 and 11:00:00 is 39600.
    EXPECT_LE(
        std::abs((h * 3600 + mi * 60 + s) - (before.wHour * 3600 + before.wMinute * 60 + before.wSecond)), 2);
    // Needs its own check, because %d in swscanf skips leading blanks and would accept padded
    // numbers.
    EXPECT_EQ(upTime.find(L" "), std::wstring::npos);
}

// The shell's side: a watch on "UpTime" alone, which reads the record when it fires.
TEST(LauncherRecord, DISABLED_WatcherReadsTheRecordWhenUpTimeChanges) {
    HANDLE fired = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HREGNOTIFY watch = nullptr;
    ASSERT_TRUE(SUCCEEDED(RegistryNotifyCallback(
        HKEY_LOCAL_MACHINE, kSlot5, L"UpTime",
        [](HREGNOTIFY, DWORD_PTR event, const BYTE*, UINT) { SetEvent(reinterpret_cast<HANDLE>(event)); },
        reinterpret_cast<DWORD_PTR>(fired), nullptr, &watch)));
    std::printf("ready\n");
    // Output to a pipe is buffered, so without the flush the parent would wait for a line that is
    // still held in this process.
    std::fflush(stdout);
    ASSERT_EQ(WaitForSingleObject(fired, 20000), WAIT_OBJECT_0);
    // Reads the record straight after the event. A value written after "UpTime" could still show
    // its old content here.
    std::printf("%u %ls|%ls|%ls\n", Dword(kSlot5, L"Type"), String(kSlot5, L"Path").c_str(),
                String(kSlot5, L"IconPath").c_str(), String(kSlot5, L"DispName").c_str());
    std::fflush(stdout);
    RegistryCloseNotification(watch);
}

TEST(LauncherRecord, AWatcherInAnotherProcessFindsTheWholeRecordWhenUpTimeChanges) {
    auto watcher =
        hs::testing::ChildProcess::TestCase("LauncherRecord.DISABLED_WatcherReadsTheRecordWhenUpTimeChanges",
                                            {.out = hs::testing::ChildOptions::Stream::kPipe});
    // The watch is in place once this line arrives; a record written earlier could change "UpTime"
    // unnoticed and leave the child waiting until its timeout.
    ASSERT_EQ(watcher.ReadLine(), "ready");
    LauncherChoice choice;
    choice.type = 2;
    choice.path = L"\\Windows\\Start Menu\\Programs\\Calendar.lnk";
    choice.iconPath = L"\\Windows\\calendar.png";
    choice.displayName = L"Calendar";
    ASSERT_TRUE(listlauncher::WriteLauncherRecord(5, choice));
    EXPECT_EQ(watcher.ReadLine(),
              "2 \\Windows\\Start Menu\\Programs\\Calendar.lnk|\\Windows\\calendar.png|Calendar");
    EXPECT_EQ(watcher.Wait(), 0);
}

}  // namespace
