// QorSetWallpaper and ShelfView started as the device's other programs start them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "handset/files.h"
#include "handset/handles.h"
#include "handset/host/root.h"
#include "handset/kernel.h"
#include "handset/registry.h"
#include "handset/state_notify.h"
#include "handset/user.h"

namespace {

// Runs the program with the command line to its end; its exit code.
DWORD RunToEnd(const wchar_t* program, const std::wstring& commandLine) {
    // CreateProcessW may change the command line in place, so it gets a writable copy with its own
    // terminator.
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(0);
    PROCESS_INFORMATION process{};
    // A program that cannot be started gives 0xFFFFFFFF, which fails the tests' comparison with 0.
    if (!CreateProcessW(program, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                        &process))
        return 0xFFFFFFFF;
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 20000), WAIT_OBJECT_0);
    DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

std::wstring Wall() {
    // Zeroed first, so a value that cannot be read comes back as an empty string.
    wchar_t wall[MAX_PATH] = {};
    RegistryGetString(HKEY_CURRENT_USER, L"Software\\Microsoft\\Today", L"Wall", wall, MAX_PATH);
    return wall;
}

// A log that does not exist gives an empty text, not an error, so a program that has not run yet
// reads as one that recorded nothing.
std::string StandInLog(const std::string& name) {
    std::ifstream file(hs::RootPath("standins/" + name + ".log"));
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

TEST(SetWallpaper, ThePictureBecomesTheWallpaperAndOnlyAnExistingPathCounts) {
    // The file name carries the screen size: on a 480 by 640 screen it is tdywater_480_640.jpg.
    const std::wstring portrait = L"\\Windows\\tdywater_" + std::to_wstring(GetSystemMetrics(SM_CXSCREEN)) +
                                  L"_" + std::to_wstring(GetSystemMetrics(SM_CYSCREEN)) + L".jpg";
    // A known value that no picture path equals, so an unchanged wallpaper can be told from one
    // that was set.
    ASSERT_TRUE(
        SUCCEEDED(RegistrySetString(HKEY_CURRENT_USER, L"Software\\Microsoft\\Today", L"Wall", L"before")));
    // The path as it stands: quoted it names no file; one of 260 characters or more is refused.
    for (const std::wstring& line :
         {std::wstring(L"\\Windows\\missing.jpg"), std::wstring(L"\"\\Windows\\beach.jpg\""),
          std::wstring(L"\\Windows\\") + std::wstring(260, L'b'), std::wstring()}) {
        // The exit code is 0 for a refused path too, so the registry value and the missing
        // portrait file are what show that nothing was set.
        EXPECT_EQ(RunToEnd(L"\\Windows\\QorSetWallpaper.exe", line), 0u);
        EXPECT_EQ(Wall(), L"before");
        EXPECT_FALSE(Exists(portrait));
    }
    // The good path comes last, because the refusals above also check that the portrait file does
    // not exist yet.
    EXPECT_EQ(RunToEnd(L"\\Windows\\QorSetWallpaper.exe", L"\\Windows\\beach.jpg"), 0u);
    EXPECT_EQ(Wall(), L"\\Windows\\beach.jpg");
    EXPECT_TRUE(Exists(portrait));
}

TEST(SetWallpaper, ASecondStartClosesTheFirstWindow) {
    // A window of the class stands for an earlier start still running.
    WNDCLASSW windowClass{};
    // A lambda without captures converts to the plain function pointer a window class needs. It
    // destroys the window on WM_CLOSE, as the real program's window does.
    windowClass.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_CLOSE) {
            DestroyWindow(window);
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    };
    windowClass.lpszClassName = L"QorSetAsWallpaper";
    ASSERT_TRUE(RegisterClassW(&windowClass));
    HWND earlier =
        CreateWindowExW(0, L"QorSetAsWallpaper", nullptr, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(earlier, nullptr);
    std::wstring line = L"\\Windows\\missing.jpg";
    std::vector<wchar_t> buffer(line.begin(), line.end());
    buffer.push_back(0);
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(L"\\Windows\\QorSetWallpaper.exe", buffer.data(), nullptr, nullptr, FALSE, 0,
                               nullptr, nullptr, nullptr, &process));
    // The second start waits for the answer to its WM_CLOSE: serve it until the program ends.
    for (;;) {
        // Waits for the process and for messages at the same time. A plain wait on the process
        // would hang both sides: the program sits in SendMessageW until this thread, which owns
        // the window, handles the message.
        const DWORD woken = MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 20000, QS_ALLINPUT);
        // With one handle, WAIT_OBJECT_0 means the program has ended and WAIT_OBJECT_0 + 1 that
        // messages are there. Anything else, such as the 20 second timeout, also leaves the loop
        // but fails the check.
        if (woken != WAIT_OBJECT_0 + 1) {
            EXPECT_EQ(woken, WAIT_OBJECT_0);
            break;
        }
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    // Shows that the window was closed by the program's message, since nothing in this test
    // destroys it otherwise.
    EXPECT_FALSE(IsWindow(earlier));
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

TEST(ShelfView, TheFolderViewStartsWithTheCommandLineUnlessAStressTestRuns) {
    // The folder view records its start itself, after the starter has ended.
    HANDLE recorded = CreateEventW(nullptr, FALSE, FALSE, L"StandIn.ShelfView.Recorded");
    // A value of 2 does not count as a running stress test, although the value is present and not
    // zero; the 1 set further down does.
    ASSERT_TRUE(SUCCEEDED(RegistrySetDWORD(HKEY_LOCAL_MACHINE, L"\\Software\\Qor", L"IsHopperRunning", 2)));
    EXPECT_EQ(RunToEnd(L"\\Windows\\QorShelfView.exe", L"-folder \"\\My Documents\""), 0u);
    // The event resets itself when a wait succeeds, so the wait at the end of the test needs a new
    // signal from the third start.
    EXPECT_EQ(WaitForSingleObject(recorded, 20000), WAIT_OBJECT_0);
    EXPECT_EQ(StandInLog("ShelfView"), "start\t-folder \"\\My Documents\"\n");

    ASSERT_TRUE(SUCCEEDED(RegistrySetDWORD(HKEY_LOCAL_MACHINE, L"\\Software\\Qor", L"IsHopperRunning", 1)));
    EXPECT_EQ(RunToEnd(L"\\Windows\\QorShelfView.exe", L"again"), 0u);
    // Set back to 2 so that the log file created next is the sole reason for the following start
    // to do nothing.
    ASSERT_TRUE(SUCCEEDED(RegistrySetDWORD(HKEY_LOCAL_MACHINE, L"\\Software\\Qor", L"IsHopperRunning", 2)));
    ASSERT_TRUE(CreateDirectoryW(L"\\testlog", nullptr));
    HANDLE log = CreateFileW(L"\\testlog\\hopper.log", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(log, INVALID_HANDLE_VALUE);
    // The file stays empty: its being there is enough to hold the start back. The handle is closed
    // so that the file can be deleted below.
    CloseHandle(log);
    EXPECT_EQ(RunToEnd(L"\\Windows\\QorShelfView.exe", L"again"), 0u);
    // A folder view started by either would have recorded before a third start that does run it.
    ASSERT_TRUE(DeleteFileW(L"\\testlog\\hopper.log"));
    EXPECT_EQ(RunToEnd(L"\\Windows\\QorShelfView.exe", L"third"), 0u);
    EXPECT_EQ(WaitForSingleObject(recorded, 20000), WAIT_OBJECT_0);
    // Two lines and no "again" show that neither of the held-back starts reached the folder view.
    EXPECT_EQ(StandInLog("ShelfView"), "start\t-folder \"\\My Documents\"\nstart\tthird\n");
    CloseHandle(recorded);
}

}  // namespace
