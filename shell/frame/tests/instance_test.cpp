// The shell as a process: one instance only, and how soon its first frame is on the screen.
#include <gtest/gtest.h>

#include <cstdio>

#include "frame/main_window.h"
#include "shell_support.h"

namespace {

// Holds the process handle of one started program. The destructor closes the handle but does not
// end the program, so a test has to get the program closed itself.
struct Process {
    PROCESS_INFORMATION info = {};
    bool Start(const wchar_t* program) {
        // CreateProcessW may write into its command line, so it gets a writable array and not a
        // literal.
        wchar_t line[] = L"";
        if (!CreateProcessW(program, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info))
            return false;
        CloseHandle(info.hThread);
        return true;
    }
    // The exit code once it ended within the time, else -1.
    long Wait(DWORD timeoutMs = frame_test::kWaitMs) {
        // An exit code of 0xFFFFFFFF would read as -1 too, since long has 32 bits here.
        if (WaitForSingleObject(info.hProcess, timeoutMs) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        GetExitCodeProcess(info.hProcess, &code);
        return long(code);
    }
    ~Process() {
        if (info.hProcess != nullptr) CloseHandle(info.hProcess);
    }
};

class InstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const wchar_t* tab : {L"Home", L"People", L"Messaging"}) frame_test::SetShellValue(tab, 1);
    }
    // Expects the shell to be up. Without its window nothing is posted, and the wait for exit code
    // 0 fails after the timeout. The profile window is closed separately, after the shell has
    // ended.
    void CloseShell(Process& shell) {
        if (HWND window = FindWindowW(kShellWindowClass, nullptr)) {
            PostMessageW(window, WM_CLOSE, kPluginCloseWParam, kPluginCloseLParam);
        }
        EXPECT_EQ(0, shell.Wait());
        if (HWND profile = FindWindowW(L"HOME_PROF", nullptr)) PostMessageW(profile, WM_CLOSE, 0, 0);
        EXPECT_TRUE(frame_test::WaitForStandIn("Qor_HPrf", "close"));
    }
    frame_test::LogWatch log_;
};

TEST_F(InstanceTest, ASecondStartBringsTheFirstShellToTheFrontAndEndsWithZero) {
    Process first;
    ASSERT_TRUE(first.Start(L"Pelara2DTest.exe"));
    ASSERT_TRUE(log_.Wait("QorHome first frame"));
    HWND window = FindWindowW(kShellWindowClass, nullptr);
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(frame_test::WaitForStandIn("Qor_HPrf", "start"));

    // Something else in front first, so that the second start has to bring the shell back.
    Process other;
    ASSERT_TRUE(other.Start(L"HHTaskBar.exe"));
    ASSERT_TRUE(frame_test::WaitForStandIn("HHTaskBar", "start"));
    SetForegroundWindow(FindWindowW(L"HHTaskBar", nullptr));
    // Without this check the comparison after the second start would also pass if that start did
    // nothing.
    ASSERT_NE(window, GetForegroundWindow());

    Process second;
    ASSERT_TRUE(second.Start(L"Pelara2D.exe"));
    // The wait comes before the look at the foreground window, so the second process has done all
    // it will do by then.
    EXPECT_EQ(0, second.Wait());
    EXPECT_EQ(window, GetForegroundWindow());
    EXPECT_EQ(window, FindWindowW(kShellWindowClass, nullptr)) << "the first shell still runs";
    EXPECT_TRUE(log_.Wait("QorHome another shell runs: brought to the front"));

    PostMessageW(FindWindowW(L"HHTaskBar", nullptr), WM_CLOSE, 0, 0);
    EXPECT_EQ(0, other.Wait());
    CloseShell(first);
}

TEST_F(InstanceTest, TheMutexWithoutAWindowGivesFiveImmediateRetriesAndAnExit) {
    // The mutex exists before the shell starts and its handle stays open until the shell has
    // ended, so each attempt meets the name but finds no window.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, L"QorPelara2D");
    ASSERT_NE(nullptr, mutex);
    Process shell;
    DWORD start = GetTickCount();
    ASSERT_TRUE(shell.Start(L"Pelara2D.exe"));
    EXPECT_EQ(0, shell.Wait());
    DWORD took = GetTickCount() - start;
    CloseHandle(mutex);
    const std::string& log = log_.Seen();
    for (int attempt = 1; attempt <= 5; ++attempt) {
        EXPECT_NE(std::string::npos,
                  log.find("QorHome mutex without a window, attempt " + std::to_string(attempt)));
    }
    EXPECT_EQ(std::string::npos, log.find("attempt 6"));
    EXPECT_EQ(std::string::npos, log.find("QorHome FrameControl::Instance()")) << "nothing was started";
    EXPECT_LT(took, 5000u) << "the retries do not wait";
}

TEST_F(InstanceTest, BootToFirstFrame) {
    Process shell;
    DWORD start = GetTickCount();
    ASSERT_TRUE(shell.Start(L"Pelara2DTest.exe"));
    ASSERT_TRUE(log_.Wait("QorHome first frame"));
    // Process creation and the delay until the log line is noticed are both counted. The 150 ms
    // are only printed as a goal; the test fails from 1000 ms on.
    DWORD took = GetTickCount() - start;
    std::printf("boot to first frame: %u ms (goal: under 150 ms)\n", unsigned(took));
    EXPECT_LT(took, 1000u) << "the shell shows its frame in under a second";
    // CloseShell looks for the profile window only once, so that program must have reported its
    // start first.
    ASSERT_TRUE(frame_test::WaitForStandIn("Qor_HPrf", "start"));
    CloseShell(shell);
}

}  // namespace
