// Pelara2DListLauncher as the launcher tab starts it: the list filled 6 rows a tick, a tap that
// stores the program in its slot, opens it or does nothing, and one running list at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "handset/files.h"
#include "handset/handles.h"
#include "handset/host/root.h"
#include "handset/host/screen.h"
#include "handset/host/user.h"
#include "handset/kernel.h"
#include "handset/registry.h"
#include "handset/state_notify.h"
#include "handset/strings.h"
#include "handset/user.h"
#include "log_watch.h"

namespace {

// Runs the launcher program as a separate process and judges it from outside, by its log lines,
// the registry slots it writes, the pixels on the screen and its exit code. The fixture rebuilds
// the Start menu before a test, and a Launcher object then starts the program and owns its process
// handle. Taps go in as pointer events at screen coordinates worked out from the window in front.
// So the tests wait for the "list complete" line before they tap or count dots: by then the window
// is up and its rows are filled.
constexpr wchar_t kProgram[] = L"\\Windows\\Pelara2DListLauncher.exe";
constexpr wchar_t kPrograms[] = L"\\Windows\\Start Menu\\Programs";

// A failed assertion leaves this helper but not the test that called it, so the failure is
// recorded and the test goes on. CREATE_ALWAYS empties a file that is already there.
void Touch(const std::wstring& path, const std::string& text) {
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
    CloseHandle(file);
}

// Deletes depth first, since RemoveDirectoryW takes only an empty folder. The folder passed in
// stays; a missing one is left alone, because the search then fails at once.
void EmptyFolder(const std::wstring& folder) {
    WIN32_FIND_DATAW data{};
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = data.cFileName, path = folder + L"\\" + name;
        // Without this the recursion would follow "." back into the same folder and ".." out of
        // it.
        if (name == L"." || name == L"..") continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            EmptyFolder(path);
            RemoveDirectoryW(path.c_str());
        } else {
            DeleteFileW(path.c_str());
        }
    } while (FindNextFileW(search, &data));
    FindClose(search);
}

// Owns one started program for the length of a scope. The destructor ends a program that is still
// running; left alive, it would make the next test's start hand over to it and end, as the
// second-start test shows.
class Launcher {
public:
    explicit Launcher(const std::wstring& commandLine) {
        // CreateProcessW may write to the command line it gets, so it needs a buffer of its own,
        // with the terminator added by hand. An empty command line becomes a buffer holding just
        // that terminator.
        std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
        line.push_back(0);
        PROCESS_INFORMATION process{};
        EXPECT_TRUE(CreateProcessW(kProgram, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                   nullptr, &process));
        CloseHandle(process.hThread);
        process_ = process.hProcess;
        id_ = process.dwProcessId;
    }
    ~Launcher() {
        // A wait of 0 ms asks whether the process still runs without blocking. It has to come
        // before CloseHandle, which gives up the means to end it.
        if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) TerminateProcess(process_, 1);
        CloseHandle(process_);
    }
    bool Ended(DWORD* code = nullptr) {
        // Gives the program 20 seconds. On a timeout the caller's code is left as it was, which is
        // why the tests start it at 1 and expect 0.
        if (WaitForSingleObject(process_, 20000) != WAIT_OBJECT_0) return false;
        if (code) GetExitCodeProcess(process_, code);
        return true;
    }
    DWORD id() const { return id_; }

    // The middle of row index of the list in front (rows of 42 on a 240-wide screen, scaled).
    static POINT RowCentre(int index) {
        RECT window{};
        GetWindowRect(GetForegroundWindow(), &window);
        // The shorter side is used, so portrait and landscape give the same scale.
        const int scale = std::min(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
        // Multiplies before dividing to keep the integer result exact. With a shorter side of 480
        // the caption is 50 and a row 84, so the centre of row 3 lies 50 + 252 + 42 = 344 below
        // the window's top.
        const int caption = 25 * scale / 240, row = 42 * scale / 240;
        return POINT{(window.left + window.right) / 2, window.top + caption + row * index + row / 2};
    }
    // The divider dots along the bottom line of row index.
    static int DividerDots(int index) {
        const POINT centre = RowCentre(index);
        const int scale = std::min(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
        // Half a row below the centre, less one, is the row's last pixel line. At scale 240, row 0
        // covers 25 to 66 below the top; its centre is 46, and 46 + 21 - 1 = 66.
        const int y = centre.y + 42 * scale / 240 / 2 - 1;
        const hs::screen::FrameBuffer screen = hs::screen::Screen();
        int dots = 0;
        for (int x = 0; x < screen.width; ++x) {
            // The stride is counted in pixels and can differ from the width, so it, not the width,
            // steps from line to line.
            const uint16_t p = screen.pixels[size_t(y) * screen.stride + x];
            // The dots' grey (150, 156, 166) against the list's light grey and the pressed blue.
            const int r = (p >> 11) << 3, g = ((p >> 5) & 63) << 2, b = (p & 31) << 3;
            // The ranges leave room for what 16-bit colour loses. The dots' 150, 156, 166 come
            // back from 5, 6 and 5 bits as 144, 156, 160, which lies inside all three.
            if (r > 130 && r < 170 && g > 136 && g < 176 && b > 146 && b < 186) ++dots;
        }
        return dots;
    }
    // Down and up at the same point make a whole tap. The divider test injects the two halves
    // itself to look at the screen in between.
    static void Tap(int index) {
        const POINT p = RowCentre(index);
        hs::user::InjectPointer(hs::user::PointerAction::Down, p.x, p.y);
        hs::user::InjectPointer(hs::user::PointerAction::Up, p.x, p.y);
    }

private:
    HANDLE process_ = nullptr;
    DWORD id_ = 0;
};

// Thirteen shortcuts to the calculator, "P00" to "P12".
class LauncherProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Start Menu itself must stay, because CreateDirectoryW makes one level at a time and
        // Programs is created right below it.
        EmptyFolder(L"\\Windows\\Start Menu");
        ASSERT_TRUE(CreateDirectoryW(kPrograms, nullptr));
        for (int i = 0; i < 13; ++i) {
            wchar_t name[MAX_PATH];
            StringCchPrintfW(name, MAX_PATH, L"%s\\P%02d.lnk", kPrograms, i);
            // The row number goes into the shortcut as the calculator's argument, so the
            // calculator's log shows which shortcut was opened.
            Touch(name, "19#\\Windows\\calc.exe " + std::to_string(i));
        }
    }
    std::wstring Slot(const wchar_t* value, int slot = 5) {
        wchar_t key[MAX_PATH], text[MAX_PATH] = {};
        StringCchPrintfW(key, MAX_PATH, L"\\SOFTWARE\\Qor\\Pelara2D\\Launcher\\%d", slot);
        return SUCCEEDED(RegistryGetString(HKEY_LOCAL_MACHINE, key, value, text, MAX_PATH)) ? text
                                                                                            : L"<none>";
    }
    shell_test::LogWatch log_;
};

TEST_F(LauncherProgramTest, ASlotNumberFillsTheListInBatchesAndATapStoresTheProgram) {
    Launcher launcher(L"5");
    ASSERT_TRUE(log_.Wait("Pelara2DListLauncher: list complete"));
    std::string why;
    // The second number of a batch is exclusive: 13 rows at 6 a tick give 0 to 6, 6 to 12 and a
    // last batch of one row, 12 to 13.
    EXPECT_TRUE(
        log_.InOrder({"Pelara2DListLauncher: rows 0 to 6 of 13", "Pelara2DListLauncher: rows 6 to 12 of 13",
                      "Pelara2DListLauncher: rows 12 to 13 of 13", "Pelara2DListLauncher: list complete"},
                     &why))
        << why;
    Launcher::Tap(3);
    DWORD code = 1;
    ASSERT_TRUE(launcher.Ended(&code));
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(log_.InOrder({"Pelara2DListLauncher: row 3 pressed"}, &why)) << why;
    EXPECT_EQ(Slot(L"Path"), std::wstring(kPrograms) + L"\\P03.lnk");
    EXPECT_EQ(Slot(L"DispName"), L"P03");
    // The time itself changes from run to run, so its presence is enough here.
    EXPECT_NE(Slot(L"UpTime"), L"<none>");
}

TEST_F(LauncherProgramTest, PressingARowHidesItsDividerAndTheOneAbove) {
    Launcher launcher(L"9");
    ASSERT_TRUE(log_.Wait("Pelara2DListLauncher: list complete"));
    for (int row = 0; row < 5; ++row) EXPECT_GT(Launcher::DividerDots(row), 20) << row;
    const POINT p = Launcher::RowCentre(3);
    // Just the down half is sent, so the row stays pressed while its pixels are counted. The up
    // half further on completes the tap, and the program ends.
    hs::user::InjectPointer(hs::user::PointerAction::Down, p.x, p.y);
    ASSERT_TRUE(log_.Wait("Pelara2DListLauncher: row 3 pressed"));
    // The list repaints before it tells.
    for (int row : {0, 1, 4}) EXPECT_GT(Launcher::DividerDots(row), 20) << row;
    // The line above row 3 is drawn as the bottom line of row 2, so both counts must drop to zero.
    for (int row : {2, 3}) EXPECT_EQ(Launcher::DividerDots(row), 0) << row;
    hs::user::InjectPointer(hs::user::PointerAction::Up, p.x, p.y);
    ASSERT_TRUE(launcher.Ended());
    EXPECT_EQ(Slot(L"DispName", 9), L"P03");
}

TEST_F(LauncherProgramTest, MinusOneOpensTheTappedProgram) {
    Launcher launcher(L"-1");
    ASSERT_TRUE(log_.Wait("Pelara2DListLauncher: list complete"));
    Launcher::Tap(4);
    ASSERT_TRUE(launcher.Ended());
    // The calculator is a process of its own and may log after the launcher has ended, hence a
    // wait and not a look at what is there. The 4 is the argument stored in P04.lnk.
    EXPECT_TRUE(log_.Wait("StandIn calc: start\t4"));
    EXPECT_EQ(Slot(L"UpTime"), L"<none>");
}

TEST_F(LauncherProgramTest, EighteenAndAboveStoreNothing) {
    Launcher launcher(L"18");
    ASSERT_TRUE(log_.Wait("Pelara2DListLauncher: list complete"));
    Launcher::Tap(0);
    ASSERT_TRUE(launcher.Ended());
    std::string why;
    // Shows that the tap did reach a row. Without it, a tap that missed the list would also leave
    // the slots empty and pass.
    EXPECT_TRUE(log_.InOrder({"Pelara2DListLauncher: row 0 pressed"}, &why)) << why;
    for (int slot : {0, 5, 18}) EXPECT_EQ(Slot(L"UpTime", slot), L"<none>") << slot;
    EXPECT_EQ(log_.Seen().find("StandIn calc"), std::string::npos);
}

TEST_F(LauncherProgramTest, ASecondStartBringsTheFirstForwardAndEnds) {
    Launcher first(L"2");
    ASSERT_TRUE(log_.Wait("Pelara2DListLauncher: list complete"));
    // Takes the foreground away from the first list; otherwise it would be in front anyway and the
    // check below would prove nothing.
    HWND desktop = CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                                   nullptr, nullptr, nullptr);
    SetForegroundWindow(desktop);
    Launcher second(L"3");
    DWORD code = 1;
    ASSERT_TRUE(second.Ended(&code));
    EXPECT_EQ(code, 0u);
    DWORD owner = 0;
    GetWindowThreadProcessId(GetForegroundWindow(), &owner);
    // Compares process ids, because the window in front belongs to another process and the test
    // holds no handle to it.
    EXPECT_EQ(owner, first.id());
    DestroyWindow(desktop);
}

TEST_F(LauncherProgramTest, AnEmptyStartMenuStopsTheTimerAtTheFirstTick) {
    // Removes the Programs folder that SetUp made along with its shortcuts; Start Menu itself
    // stays, with nothing in it.
    EmptyFolder(L"\\Windows\\Start Menu");
    Launcher launcher(L"");
    ASSERT_TRUE(log_.Wait("Pelara2DListLauncher: list complete"));
    std::string why;
    EXPECT_TRUE(
        log_.InOrder({"Pelara2DListLauncher: rows 0 to 0 of 0", "Pelara2DListLauncher: list complete"}, &why))
        << why;
}

}  // namespace
