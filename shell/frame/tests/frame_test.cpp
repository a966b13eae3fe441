// The shell's start-up, tab loading, registry watches and guarded close, run on a thread of the
// test over the default layout with test widgets as its tabs.
#include <gtest/gtest.h>

#include "frame/messages.h"
#include "frame/tab_control.h"
#include "shell_support.h"

namespace {

using frame_test::CallLog;
using frame_test::ShellValue;
using frame_test::TestWidgetPlan;

// Adds nothing to the shared fixture; it gives these tests their own suite name. The window, the
// log and the exit code come from the base class.
class FrameTest : public frame_test::ShellTest {};

TEST_F(FrameTest, StartsFullScreenInitialisesTheOtherTabsOnTheLoaderAndWritesExist) {
    EnableTabs({L"Home", L"People", L"Messaging"});
    frame_test::SetShellValue(L"Exist", 0);
    StartShell();
    // The call log is read only after this, when the loader has finished with the other tabs.
    WaitForLoader();

    // The window covers the work area, below the platform's task bar.
    RECT rect = {}, work = {};
    GetWindowRect(window_, &rect);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_EQ(work.left, rect.left);
    EXPECT_EQ(work.top, rect.top);
    EXPECT_EQ(work.right, rect.right);
    EXPECT_EQ(work.bottom, rect.bottom);

    // Every widget exists before the first is initialised; tab 0 is active; all are ready.
    std::vector<std::wstring> lines = CallLog::Get().Lines();
    // Position of a line's first occurrence, or the number of lines when it is missing. So "less
    // than size" below means that the line was logged, and "equal to size" that it was not.
    auto at = [&](const std::wstring& line) {
        return std::find(lines.begin(), lines.end(), line) - lines.begin();
    };
    int width = GetSystemMetrics(SM_CXSCREEN);
    ASSERT_LT(at(L"Messaging created"), at(L"Home Initialize " + std::to_wstring(width)));
    EXPECT_LT(at(L"Home Initialize " + std::to_wstring(width)), at(L"Home OnActivate"));
    EXPECT_LT(at(L"People Initialize " + std::to_wstring(width)), long(lines.size()));
    EXPECT_LT(at(L"Messaging Initialize " + std::to_wstring(width)), long(lines.size()));
    EXPECT_EQ(long(lines.size()), at(L"People OnActivate")) << "only the current tab is activated";
    FrameControl* frame = FrameControl::Current();
    ASSERT_NE(nullptr, frame);
    ASSERT_EQ(3, frame->GetTabCount());
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(frame->GetTabControl(i)->IsReady()) << i;
    EXPECT_TRUE(frame->IsHomeCurrent());
    // CurrentWidget holds the widget's type, not its index: the Home tab has index 0 and is stored
    // as 3.
    EXPECT_EQ(3u, ShellValue(L"CurrentWidget"));
    EXPECT_EQ(0u, ShellValue(L"Restart"));
    EXPECT_EQ(0u, ShellValue(L"MoveToWidget"));
    // The loader refreshes the task bar after tabs 0 and 2 (the message only counts in front).
    EXPECT_EQ(0, CloseGuarded());
    EXPECT_EQ(0, exitCode_);
}

TEST_F(FrameTest, AWmCloseWithoutBothGuardValuesIsRefusedAndBothTearTheShellDownInOrder) {
    EnableTabs({L"Home", L"People"});
    StartShell();
    WaitForLoader();
    // Each guard value alone, neither of them, and both in swapped places: a close counts only
    // with each value in its own parameter.
    struct {
        WPARAM wParam;
        LPARAM lParam;
    } refused[] = {
        {kPluginCloseWParam, 0}, {0, kPluginCloseLParam}, {0, 0}, {kPluginCloseLParam, kPluginCloseWParam}};
    for (const auto& close : refused) {
        // A refused close answers 1 and leaves the window alive; the accepted one below answers 0.
        EXPECT_EQ(1, SendMessageW(window_, WM_CLOSE, close.wParam, close.lParam));
        EXPECT_TRUE(IsWindow(window_));
    }
    EXPECT_TRUE(log_.Wait("QorHome WM_CLOSE from others, do nothing!"));

    EXPECT_EQ(0, CloseGuarded());
    EXPECT_EQ(0, exitCode_);
    EXPECT_FALSE(IsWindow(window_));
    EXPECT_EQ(0u, ShellValue(L"Exist"));
    EXPECT_EQ(nullptr, FrameControl::Current());
    std::string why;
    // The order matters: the fonts go first, then the frame, which destroys its tabs inside its
    // own destructor, and the images last, when no tab is left.
    EXPECT_TRUE(log_.InOrder(
        {"QorHome WM_CLOSE from plug-in", "OnDestroy FontFactory::Deinitialize End",
         "QorHome FrameControl::Deinitialize() delete itself", "QorHome FrameControl::~FrameControl()",
         "QorHome TabControl::~TabControl() Start", "QorHome FrameControl::~FrameControl() End",
         "QorHome FrameControl::Deinitialize() delete itself End", "OnDestroy FrameControl::Deinitialize End",
         "OnDestroy ImageFactory::Deinitialize End"},
        &why))
        << why;
    EXPECT_TRUE(CallLog::Get().Contains(L"Home deleted"));
    EXPECT_TRUE(CallLog::Get().Contains(L"People deleted"));
}

TEST_F(FrameTest, RestartOneClosesTheShellTheGuardedWay) {
    EnableTabs({L"Home"});
    StartShell();
    WaitForLoader();
    frame_test::SetShellValue(L"Restart", 2);
    frame_test::SetShellValue(L"Restart", 1);
    ASSERT_TRUE(log_.Wait("QorHome Restart"));
    // No close is sent by the test, so the shell's thread ends here only if the Restart value made
    // it close itself.
    Join();
    EXPECT_EQ(0, exitCode_);
    // The restart must pass the same guard as a plug-in's close: the accepting line is logged and
    // the refusing one is not.
    EXPECT_NE(std::string::npos, log_.Seen().find("QorHome WM_CLOSE from plug-in"));
    EXPECT_EQ(std::string::npos, log_.Seen().find("QorHome WM_CLOSE from others"));
}

TEST_F(FrameTest, TheTearDownStopsTheLoaderBetweenTabsAndDeletesEveryWidgetOnce) {
    EnableTabs({L"Home", L"People", L"Messaging"});
    // Keeps the loader inside People's Initialize until the named event is set, so the close
    // arrives with one tab half done and Messaging still to come.
    TestWidgetPlan::Get().waitFor = L"People";
    TestWidgetPlan::Get().waitEvent = L"FrameTest.PeopleMayGoOn";
    StartShell();
    int width = GetSystemMetrics(SM_CXSCREEN);
    ASSERT_TRUE(log_.Wait("TestWidget People Initialize"));

    // Posted, not sent: sending would block this thread until the tear-down ended, while the
    // loader still waits for the event that this thread sets below.
    PostMessageW(window_, WM_CLOSE, kPluginCloseWParam, kPluginCloseLParam);
    // People may go on only once the tear-down has begun; otherwise the loader could reach
    // Messaging first.
    ASSERT_TRUE(log_.Wait("QorHome FrameControl::~FrameControl()"));
    // Manual-reset and named: the waiting widget finds it by its name, and it stays signalled for
    // a wait that starts later.
    HANDLE goOn = CreateEventW(nullptr, TRUE, FALSE, L"FrameTest.PeopleMayGoOn");
    SetEvent(goOn);
    Join();
    CloseHandle(goOn);
    EXPECT_EQ(0, exitCode_);
    EXPECT_FALSE(CallLog::Get().Contains(L"Messaging Initialize " + std::to_wstring(width)))
        << "the loader stopped before the next tab";
    // Three in all, so Messaging, which was created but not initialised, is deleted too.
    int deletions = 0;
    for (const std::wstring& line : CallLog::Get().Lines()) deletions += line.ends_with(L" deleted") ? 1 : 0;
    EXPECT_EQ(3, deletions);
}

TEST_F(FrameTest, ATabThatFailsToInitialiseStaysSilentAndTheLoaderGoesOn) {
    EnableTabs({L"Home", L"People", L"Messaging"});
    TestWidgetPlan::Get().failing = L"People";
    StartShell();
    WaitForLoader();
    EXPECT_TRUE(log_.Wait("QorHome Tab Initialize FAIL, 1"));
    FrameControl* frame = FrameControl::Current();
    // The failed tab keeps its place in the list and is just not ready; tab 2, loaded after it,
    // shows that the loader went on.
    EXPECT_FALSE(frame->GetTabControl(1)->IsReady());
    EXPECT_TRUE(frame->GetTabControl(2)->IsReady());
}

TEST_F(FrameTest, MoveToWidgetSwitchesToTheTabAndIsResetAndATabReadyLaterIsActivatedThen) {
    EnableTabs({L"Home", L"People", L"Messaging"});
    TestWidgetPlan::Get().waitFor = L"Messaging";
    TestWidgetPlan::Get().waitEvent = L"FrameTest.MessagingMayGoOn";
    StartShell();

    frame_test::SetShellValue(L"MoveToWidget", kWidgetMessaging);
    ASSERT_TRUE(log_.Wait("QorHome MoveToWidget 104"));
    // The registry change is handled on other threads, so the test waits for the result.
    // MoveToWidget is then read without waiting, so it must be back at 0 by the time CurrentWidget
    // is written.
    ASSERT_TRUE(frame_test::WaitForShellValue(L"CurrentWidget", kWidgetMessaging));
    EXPECT_EQ(0u, ShellValue(L"MoveToWidget"));
    EXPECT_FALSE(CallLog::Get().Contains(L"Messaging OnActivate")) << "not ready: current but not active";

    HANDLE goOn = CreateEventW(nullptr, TRUE, FALSE, L"FrameTest.MessagingMayGoOn");
    SetEvent(goOn);
    WaitForLoader();
    CloseHandle(goOn);
    // WM_ACTIVATE_CURRENT_WIDGET from the loader activates it on the user-interface thread.
    EXPECT_TRUE(log_.Wait("TestWidget Messaging OnActivate"));

    frame_test::SetShellValue(L"MoveToWidget", 55);
    ASSERT_TRUE(log_.Wait("QorHome MoveToWidget 55"));
    // The reset to 0 also comes for an unknown type, and it marks the request as handled; only
    // then does an unchanged CurrentWidget prove anything.
    ASSERT_TRUE(frame_test::WaitForShellValue(L"MoveToWidget", 0));
    EXPECT_EQ(DWORD(kWidgetMessaging), ShellValue(L"CurrentWidget")) << "no tab of that type: the tab stays";
}

TEST_F(FrameTest, TheProfileProgramStartsWithTheShellAndIsClosedWithIt) {
    EnableTabs({L"Home"});
    StartShell();
    // Waits for the program's own log, as it runs in a process of its own and may start later than
    // the shell.
    ASSERT_TRUE(frame_test::WaitForStandIn("Qor_HPrf", "start\t"));
    WaitForLoader();
    EXPECT_EQ(0, CloseGuarded());
    EXPECT_TRUE(frame_test::WaitForStandIn("Qor_HPrf", "close"));
}

TEST_F(FrameTest, TypedCharactersGoToTheDialerButBackspaceAndReturnDoNot) {
    EnableTabs({L"Home"});
    StartShell();
    // Backspace (8) and Return (13) answer 0 as not handled, and the dialer's log must hold no
    // start after them.
    EXPECT_EQ(0, SendMessageW(window_, WM_CHAR, 8, 0));
    EXPECT_EQ(0, SendMessageW(window_, WM_CHAR, 13, 0));
    EXPECT_EQ(std::string::npos, frame_test::StandInLog("cprog").find("start"));
    // The character is passed on by its code: '5' is 53, the number expected in the dialer's log.
    EXPECT_EQ(1, SendMessageW(window_, WM_CHAR, '5', 0));
    EXPECT_TRUE(frame_test::WaitForStandIn("cprog", "char\t53"));
}

TEST_F(FrameTest, HelpStartsTheHelpViewerAndGoingHomePokesTheTaskBar) {
    EnableTabs({L"Home"});
    StartShell();
    EXPECT_EQ(1, SendMessageW(window_, WM_HELP, 0, 0));
    EXPECT_TRUE(frame_test::WaitForStandIn("peghelp", "start\tfile:mainhelp.htm#Help_Contents"));

    // The task bar must be running before the shell goes home, or there would be nobody to receive
    // the message. Closing the two handles does not end the process.
    PROCESS_INFORMATION info = {};
    ASSERT_TRUE(CreateProcessW(L"HHTaskBar.exe", nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               nullptr, &info));
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    ASSERT_TRUE(frame_test::WaitForStandIn("HHTaskBar", "start"));
    // Answers 0, so the proof is in the task bar's log: message 1155 with both parameters 0.
    EXPECT_EQ(0, SendMessageW(window_, WM_SHELL_GO_HOME, 0, 0));
    EXPECT_TRUE(frame_test::WaitForStandIn("HHTaskBar", "message\t1155\t0\t0"));
}

}  // namespace
