// The out-of-process dialogs, the photo picker and the key vibration: what reaches the programs,
// the service and the vibrator.
#include <gtest/gtest.h>

#include "frame/dlg_exe.h"
#include "frame/key_vibration.h"
#include "frame/photo_picker_launcher.h"
#include "frame/messages.h"
#include "shell_support.h"

namespace {

using frame_test::StandInLog;
using frame_test::WaitForStandIn;

TEST(DlgExeTest, DialogsArePostedToARunningHostWithoutATitleElseStartIt) {
    CDlgExe* dialogs = CDlgExe::Instance();
    // 4000000000 is above the largest signed 32-bit value, 2147483647. Handled as signed it would
    // reach the host as -294967296.
    EXPECT_EQ(0, dialogs->ShowDialog117(4000000000u));
    // The next call expects a running host to post to, so nothing goes on before this one has
    // reported its start.
    ASSERT_TRUE(WaitForStandIn("Qor_HDlg", "start\t117 4000000000"));
    EXPECT_EQ(0, dialogs->ShowDialog110(-1));
    EXPECT_TRUE(WaitForStandIn("Qor_HDlg", "dialog\t110\t-1")) << "posted to the running host";
    EXPECT_EQ(std::string::npos, StandInLog("Qor_HDlg").find("start\t110")) << "no second host";
    // Dialogs 120 and 121 each start a program of their own although a host already runs, which is
    // why several windows may have to be closed below.
    EXPECT_TRUE(dialogs->ShowDialog120(-5));
    EXPECT_TRUE(WaitForStandIn("Qor_HDlg", "start\t120 -5"));
    EXPECT_TRUE(dialogs->ShowDialog121());
    EXPECT_TRUE(WaitForStandIn("Qor_HDlg", "start\t121"));

    // Only one host may be left for the close: the others end first.
    while (HWND host = FindWindowW(L"Qor_Dlgwx", nullptr)) {
        // The process is looked up and opened before the close is posted, because the window may
        // be gone right after it. Waiting for the process to end keeps FindWindowW from returning
        // the same window in the next round.
        DWORD process = 0;
        GetWindowThreadProcessId(host, &process);
        HANDLE handle = OpenProcess(PROCESS_ALL_ACCESS, FALSE, process);
        PostMessageW(host, WM_CLOSE, 0, 0);
        WaitForSingleObject(handle, frame_test::kWaitMs);
        CloseHandle(handle);
    }

    EXPECT_TRUE(dialogs->StartProfileHelper());
    ASSERT_TRUE(WaitForStandIn("Qor_HPrf", "start"));
    EXPECT_FALSE(dialogs->StartProfileHelper()) << "its window exists";
    EXPECT_EQ(0, dialogs->CloseProgramWindows());
    EXPECT_TRUE(WaitForStandIn("Qor_HPrf", "close"));
}

TEST(PhotoPickerTest, APickReportsItsStatusToTheWindowAndTheFileIsRead) {
    WNDCLASSW windowClass{};
    // The default procedure is enough: the test takes the status message from the queue itself and
    // does not dispatch it.
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.lpszClassName = L"PickerTestWindow";
    ASSERT_TRUE(RegisterClassW(&windowClass));
    HWND window = CreateWindowExW(0, L"PickerTestWindow", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(nullptr, window);

    PhotoPickerLauncher picker;
    EXPECT_EQ(-1, picker.GetStatus()) << "idle";
    EXPECT_EQ(nullptr, picker.GetFilePath());
    EXPECT_FALSE(picker.Prepare(nullptr, L"Settings"));
    EXPECT_FALSE(picker.Prepare(window, L""));
    ASSERT_TRUE(picker.Prepare(window, L"Settings"));
    // The second call answers true but changes nothing: the command line checked after the launch
    // still names Settings.
    EXPECT_TRUE(picker.Prepare(window, L"Other")) << "a pick under way keeps the first";
    EXPECT_EQ(-1, picker.GetStatus()) << "nothing reported yet";
    ASSERT_TRUE(picker.Launch());
    ASSERT_TRUE(WaitForStandIn("QorPhotoPicker", "start\t-apname:Settings -cammode:normal"));

    MSG message = {};
    // The filter lets only the status message through, and the call blocks until one arrives.
    // GetMessageW answers -1 on an error, which a plain test for true would accept, hence the
    // comparison with 0.
    ASSERT_GT(GetMessageW(&message, window, WM_PHOTOPICKER_STATUS, WM_PHOTOPICKER_STATUS), 0);
    EXPECT_EQ(1, picker.GetStatus());
    ASSERT_NE(nullptr, picker.GetFilePath());
    EXPECT_STREQ(L"\\My Documents\\My Pictures\\standin.jpg", picker.GetFilePath());
    HWND found = nullptr;
    EXPECT_TRUE(picker.FindInstance(&found));
    EXPECT_TRUE(picker.Close(nullptr));
    EXPECT_TRUE(WaitForStandIn("QorPhotoPicker", "close"));
    // Reset brings the status from 1 back to the -1 of an idle picker.
    EXPECT_TRUE(picker.Reset());
    EXPECT_EQ(-1, picker.GetStatus());
    DestroyWindow(window);
}

TEST(KeyVibrationTest, TheServiceWaySetsTheLevelsEventAndTheDirectWayChecksItsValues) {
    // The service's event of level 3, as the running service owns it.
    HANDLE level3 = CreateEventW(nullptr, TRUE, FALSE, L"APPLICATION_BTN_VIBRATE3");
    EXPECT_EQ(0, qorDevVibrate(3));
    // A timeout of 0 only asks for the state: the event must already be set when the call returns.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(level3, 0));
    ResetEvent(level3);
    // 9999 is far above the 3401 that the direct way refuses below, yet here the same event is set
    // and the answer is 0.
    EXPECT_EQ(0, qorDevVibrateEx(10, 9999)) << "the service way does not look at the values";
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(level3, 0));
    CloseHandle(level3);

    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\OEM\\KeyState", 0, nullptr, 0, 0,
                                             nullptr, &key, nullptr));
    // From here on the calls take the direct way. The value stays in the registry after the test.
    DWORD off = 0;
    RegSetValueExW(key, L"UseService", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&off), sizeof(off));
    // A text where a number is expected. Were it converted, the answer would be 2000 and not the
    // default of 3000.
    const wchar_t text[] = L"2000";
    RegSetValueExW(key, L"APPLICATION_BTN_MILLIVOLT2", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   sizeof(text));
    RegDeleteValueW(key, L"APPLICATION_BTN_VIBRATE2");  // the image's length: the default is asked here
    RegCloseKey(key);
    WORD duration = 0, millivolt = 0;
    // The index is one lower than the number in the value names: index 1 goes with the names
    // ending in 2, and index 6 fails as level 7 does below.
    EXPECT_EQ(0, ReadVibrationSetting(1, &duration, &millivolt));
    EXPECT_EQ(50, duration);
    EXPECT_EQ(3000, millivolt) << "a value of another type keeps the default";
    EXPECT_EQ(1, ReadVibrationSetting(6, &duration, &millivolt));
    EXPECT_EQ(2, qorDevVibrate(7));
    EXPECT_EQ(2, qorDevVibrate(0));
    // Both values lie just outside the accepted range and are answered with 2. The 2600 at the end
    // gets past this check and is answered with 1, so the two failures can be told apart.
    struct {
        WORD millivolt;
        int answer;
    } cases[] = {{2599, 2}, {3401, 2}};
    for (const auto& c : cases) EXPECT_EQ(c.answer, qorDevVibrateEx(50, c.millivolt)) << c.millivolt;
    // Within the range the driver is asked: without a device host there is none to open.
    EXPECT_EQ(1, qorDevVibrateEx(50, 2600));
}

}  // namespace
