// The shell library's dialog, full-screen and done-button calls, shell execution, the input
// context, key events, the gesture recogniser and the notification bubbles.
#include "handset/host/bubbles.h"
#include "handset/host/done_button.h"
#include "handset/host/power.h"
#include "handset/host/user.h"
#include "handset/notification_bubbles.h"
#include "handset/power.h"
#include "handset/sip.h"
#include "user_test_support.h"

namespace {
using namespace user_test;

// Drives the shell library's calls on real windows, processes and bubbles, and reads the outcome
// back through window rectangles, received messages, queued power messages and host hooks such as
// DoneButtonOf, InjectPointer and ShownBubbles. Posted input and commands reach a window only when
// the test pumps its messages, so such checks wait in PumpUntil or follow Drain. The input panel
// and the bubbles belong to no single call, so the tests that bring them up take them down again.
TEST(ShellCalls, InitDialogSizesTheDialogAndShowsTheDoneButton) {
    HWND dialog = MakeWindow(WS_POPUP | WS_VISIBLE, 10, 40, 50, 50);
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    SHMENUBARINFO bar{};
    bar.cbSize = sizeof bar;
    bar.hwndParent = dialog;
    bar.dwFlags = SHCMBF_EMPTYBAR;
    // The empty bar gives the dialog a menu bar to leave room for. The first case must end
    // SM_CYMENU above the work area's bottom; the second fills the whole work area although the
    // same bar exists.
    ASSERT_TRUE(SHCreateMenuBar(&bar));
    const int barHeight = GetSystemMetrics(SM_CYMENU);
    struct Case {
        DWORD flags;
        RECT expected;
    };
    const Case cases[] = {
        {SHIDIF_SIZEDLGFULLSCREEN, {work.left, work.top, work.right, work.bottom - barHeight}},
        {SHIDIF_FULLSCREENNOMENUBAR, work},
    };
    for (const Case& c : cases) {
        SHINITDLGINFO info{SHIDIM_FLAGS, dialog, c.flags};
        ASSERT_TRUE(SHInitDialog(&info));
        RECT r;
        GetWindowRect(dialog, &r);
        EXPECT_TRUE(EqualRect(&r, &c.expected))
            << r.left << " " << r.top << " " << r.right << " " << r.bottom;
    }
    // Sizing flags alone make no done button, so the one found below comes from SHIDIF_DONEBUTTON.
    EXPECT_EQ(hs::user::DoneButtonOf(dialog), nullptr);
    SHINITDLGINFO done{SHIDIM_FLAGS, dialog, SHIDIF_DONEBUTTON};
    ASSERT_TRUE(SHInitDialog(&done));
    HWND button = hs::user::DoneButtonOf(dialog);
    ASSERT_NE(button, nullptr);
    RECT r;
    GetWindowRect(button, &r);
    // The button belongs to the screen's top right corner, not to the dialog's own rectangle.
    EXPECT_EQ(r.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(r.top, 0);
    // It shows and hides with its window.
    EXPECT_TRUE(IsWindowVisible(button));
    ShowWindow(dialog, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(button));
    ShowWindow(dialog, SW_SHOW);
    EXPECT_TRUE(IsWindowVisible(button));

    // SHDoneButton: the "x" posts IDCANCEL on a tap; hidden, the button is gone.
    ASSERT_TRUE(SHDoneButton(dialog, SHDB_SHOWCANCEL));
    // The same handle comes back: SHDB_SHOWCANCEL reuses the button SHInitDialog made and adds no
    // second one.
    EXPECT_EQ(hs::user::DoneButtonOf(dialog), button);
    // r still holds the button's rectangle. Its right edge is one past the last pixel, so the tap
    // goes 5 pixels inside; it takes both the press and the release.
    hs::user::InjectPointer(hs::user::PointerAction::Down, r.right - 5, r.top + 5);
    hs::user::InjectPointer(hs::user::PointerAction::Up, r.right - 5, r.top + 5);
    ASSERT_TRUE(PumpUntil([&] { return !Received(dialog, WM_COMMAND).empty(); }));
    EXPECT_EQ(LOWORD(Received(dialog, WM_COMMAND)[0].wParam), IDCANCEL);
    ASSERT_TRUE(SHDoneButton(dialog, SHDB_HIDE));
    EXPECT_EQ(hs::user::DoneButtonOf(dialog), nullptr);
    SHINITDLGINFO bad{SHIDIM_FLAGS, reinterpret_cast<HWND>(0x1230), 0};
    EXPECT_FALSE(SHInitDialog(&bad));
}

TEST(ShellCalls, ShellExecuteStartsProgramsAndRefusesWhatIsNotThere) {
    SHELLEXECUTEINFO info{};
    info.cbSize = sizeof info;
    // SEE_MASK_NOCLOSEPROCESS hands the process handle to the caller, who must close it.
    // SEE_MASK_FLAG_NO_UI keeps a failed start from putting up an error box in the middle of the
    // run.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpFile = L"\\Windows\\cprog.exe";
    info.nShow = SW_SHOWNORMAL;
    ASSERT_TRUE(ShellExecuteEx(&info));
    ASSERT_NE(info.hProcess, nullptr);
    // ShellExecute's old convention: values up to 32 are error codes, so only a larger one means
    // the program started.
    EXPECT_GT(reinterpret_cast<uintptr_t>(info.hInstApp), 32u);
    // The program would outlive the test otherwise. The wait confirms that it has ended before its
    // handle is closed.
    TerminateProcess(info.hProcess, 0);
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 10000), WAIT_OBJECT_0);
    CloseHandle(info.hProcess);

    info.lpFile = L"\\My Documents\\nothing.txt";
    EXPECT_FALSE(ShellExecuteEx(&info));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    info.lpFile = nullptr;
    EXPECT_FALSE(ShellExecuteEx(&info));
}

TEST(ShellCalls, InputContextExtraControlsKeysAndMemory) {
    HWND window = MakeWindow(WS_POPUP | WS_VISIBLE, 0, 26, 100, 100);
    Drain();
    ASSERT_EQ(SHSetInputContext(window, SHIC_FEATURE_CLASS, L"phone"), S_OK);
    wchar_t value[16];
    DWORD size = sizeof value;
    ASSERT_EQ(SHGetInputContext(window, SHIC_FEATURE_CLASS, value, &size), S_OK);
    EXPECT_STREQ(value, L"phone");
    // Sizes here are in bytes. "phone" needs five characters and a terminator, so two bytes cannot
    // hold it: the call fails and puts the size needed, 6 * sizeof(wchar_t), in place of the 2.
    DWORD small = 2;
    EXPECT_NE(SHGetInputContext(window, SHIC_FEATURE_CLASS, value, &small), S_OK);
    EXPECT_EQ(small, DWORD(6 * sizeof(wchar_t)));

    ASSERT_TRUE(SHInitExtraControls());
    // Creating the window is the check: CreateWindowExW returns null for a class nobody has
    // registered, so SHInitExtraControls has to come first.
    HWND sip = CreateWindowExW(0, L"SIPPREF", L"", WS_CHILD, 0, 0, 0, 0, window, nullptr, nullptr, nullptr);
    EXPECT_NE(sip, nullptr);

    // keybd_event names no window; the key goes wherever the keyboard focus is, which must be the
    // window made above.
    keybd_event(VK_TTALK, 0, 0, 0);
    keybd_event(VK_TTALK, 0, KEYEVENTF_KEYUP, 0);
    // The release arrives last, so once it is there the press can be read at index 0.
    ASSERT_TRUE(PumpUntil([&] { return Received(window, WM_KEYUP).size() == 1; }));
    EXPECT_EQ(Received(window, WM_KEYDOWN)[0].wParam, WPARAM(VK_TTALK));

    EXPECT_TRUE(SHCloseApps(1000000));  // a megabyte is free on any machine that runs this
    EXPECT_EQ(SHNotificationRemove(nullptr, 0), E_INVALIDARG);
}

TEST(ShellCalls, AWorkAreaWindowEndsAtTheInputPanelAndGetsItsStateBack) {
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    HWND window = MakeWindow(WS_POPUP | WS_VISIBLE, work.left, work.top, work.right - work.left,
                             work.bottom - work.top);
    Drain();
    // The same structure goes to every activation and setting change below, because it carries the
    // panel's state from one call to the next. A fresh one in between would lose it.
    SHACTIVATEINFO sai{sizeof sai};
    SHHandleWMActivate(window, WA_ACTIVE, 0, &sai, 0);
    ASSERT_TRUE(SipShowIM(SIPF_ON));
    SIPINFO sip{sizeof sip};
    ASSERT_TRUE(SipGetInfo(&sip));
    // The test stands in for a window procedure and passes the setting change on itself; the
    // window then shrinks to end where the panel begins.
    SHHandleWMSettingChange(window, SPI_SETSIPINFO, 0, &sai);
    RECT r;
    GetWindowRect(window, &r);
    EXPECT_EQ(r.bottom, sip.rcSipRect.top);
    // Deactivated with the panel up, the panel comes back with the activation.
    SHHandleWMActivate(window, WA_INACTIVE, 0, &sai, 0);
    ASSERT_TRUE(SipShowIM(SIPF_OFF));
    SHHandleWMSettingChange(window, SPI_SETSIPINFO, 0, &sai);  // inactive: nothing moves
    // sip still holds the rectangle read while the panel was up, so the window has kept its
    // shortened height although the panel is now down.
    GetWindowRect(window, &r);
    EXPECT_EQ(r.bottom, sip.rcSipRect.top);
    SHHandleWMActivate(window, WA_ACTIVE, 0, &sai, 0);
    // The panel was switched off while the window was inactive, so finding it on in a fresh
    // reading means the activation raised it.
    ASSERT_TRUE(SipGetInfo(&sip));
    EXPECT_TRUE(sip.fdwFlags & SIPF_ON);
    // With the window active again the same change does move it: its bottom returns to the work
    // area's. This also leaves the panel down.
    ASSERT_TRUE(SipShowIM(SIPF_OFF));
    SHHandleWMSettingChange(window, SPI_SETSIPINFO, 0, &sai);
    GetWindowRect(window, &r);
    EXPECT_EQ(r.bottom, work.bottom);
}

TEST(ShellCalls, TheGestureRecogniserAnswersContextMenuForARestingPen) {
    HWND window = MakeWindow(WS_POPUP | WS_VISIBLE, 0, 26, 200, 200);
    Drain();
    // The point is in client coordinates. The window's top is at 26, so client (30, 30) is screen
    // (30, 56), where the pen is pressed below. SHRG_RETURNCMD asks for the answer as the return
    // value.
    SHRGINFO info{sizeof info, window, POINT{30, 30}, SHRG_RETURNCMD};
    EXPECT_EQ(SHRecognizeGesture(&info), 0u);  // the pen is up
    hs::user::InjectPointer(hs::user::PointerAction::Down, 30, 56);
    EXPECT_EQ(SHRecognizeGesture(&info), DWORD(GN_CONTEXTMENU));
    hs::user::InjectPointer(hs::user::PointerAction::Up, 30, 56);
    // Lifted: 0 at once, and the release stays queued for the window.
    hs::user::InjectPointer(hs::user::PointerAction::Down, 30, 56);
    hs::user::InjectPointer(hs::user::PointerAction::Up, 30, 56);
    EXPECT_EQ(SHRecognizeGesture(&info), 0u);
    Drain();
    EXPECT_FALSE(Received(window, WM_LBUTTONUP).empty());
}

}  // namespace

TEST(ShellCalls, ABubbleShowsOncePerClassAndIdentifierAndGoesWithItsRemoval) {
    static const CLSID kClass = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
    SHNOTIFICATIONDATA bubble{};
    bubble.cbStruct = sizeof bubble;
    bubble.dwID = 7;
    bubble.clsid = kClass;
    bubble.pszTitle = L"Title";
    // The entities must be decoded only after tags are removed: "&lt;b&gt;" has to survive as the
    // text "<b>" and not be dropped as a tag.
    bubble.pszHTML = L"<html><body>a &lt;b&gt; &amp; c</body></html>";
    bubble.rgskn[0].pszTitle = L"OK";
    bubble.rgskn[0].skc.wpCmd = 106;
    ASSERT_EQ(SHNotificationAdd(&bubble), S_OK);
    // Class and identifier together name a bubble, so a second add of the same pair is refused and
    // the list below still has one entry.
    EXPECT_EQ(SHNotificationAdd(&bubble), E_INVALIDARG);
    std::vector<hs::shell::ShownBubble> shown = hs::shell::ShownBubbles();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, L"Title");
    EXPECT_EQ(shown[0].body, L"a <b> & c");
    EXPECT_TRUE(IsWindow(shown[0].window));
    // The command 106 exists but no bubble has identifier 8, so both parts must match for a press
    // to count.
    EXPECT_EQ(hs::shell::PressBubble(8, 106), DWORD(ERROR_NOT_FOUND));
    ASSERT_EQ(SHNotificationRemove(&kClass, 7), S_OK);
    EXPECT_TRUE(hs::shell::ShownBubbles().empty());
    // The copies are made after the removal, so their refusal cannot come from a duplicate; each
    // differs from the accepted bubble in one field.
    SHNOTIFICATIONDATA wrong = bubble;
    wrong.cbStruct = 87;
    EXPECT_EQ(SHNotificationAdd(&wrong), E_INVALIDARG);
    wrong = bubble;
    wrong.pszHTML = nullptr;
    EXPECT_EQ(SHNotificationAdd(&wrong), E_INVALIDARG);
}

TEST(ShellCalls, ABubbleBodyIsTheDocumentsTextAndDisplayOnWakesASuspendedPhone) {
    static const CLSID kClass = {0x12345679, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
    // No limit on the number of messages, up to 1024 bytes each, opened for reading. The buffer in
    // transitions has the same size, so any message fits.
    MSGQUEUEOPTIONS options = {sizeof options, 0, 0, 1024, TRUE};
    HANDLE queue = CreateMsgQueue(nullptr, &options);
    HANDLE request = RequestPowerNotifications(queue, PBT_TRANSITION);
    ASSERT_NE(request, nullptr);
    // The transitions sent since the last look.
    auto transitions = [&] {
        std::vector<DWORD> flags;
        alignas(POWER_BROADCAST) unsigned char buffer[1024];
        DWORD read = 0, messageFlags = 0;
        // A timeout of 0 makes the read fail as soon as the queue is empty. The loop thus empties
        // it, and the next look sees only later transitions.
        while (ReadMsgQueue(queue, buffer, sizeof buffer, &read, 0, &messageFlags))
            flags.push_back(reinterpret_cast<POWER_BROADCAST*>(buffer)->Flags);
        return flags;
    };
    SHNOTIFICATIONDATA bubble{};
    bubble.cbStruct = sizeof bubble;
    bubble.clsid = kClass;
    bubble.pszTitle = L"Title";
    bubble.pszHTML = L"<p>Where <b>you</b>\n are</p><script>no()</script><ul><li>one<li>two</ul>";
    auto show = [&](DWORD flags) {
        // A new identifier for each call keeps the class and identifier pair unique. The ASSERTs
        // leave only this lambda, not the test.
        ++bubble.dwID;
        bubble.grfFlags = flags;
        ASSERT_EQ(SHNotificationAdd(&bubble), S_OK);
        ASSERT_EQ(SHNotificationRemove(&kClass, bubble.dwID), S_OK);
    };
    hs::power::BroadcastTransition(POWER_STATE_SUSPEND, L"suspend");
    // This look also empties the queue, so what follows is due to the bubbles alone.
    EXPECT_EQ(transitions(), std::vector<DWORD>{POWER_STATE_SUSPEND});
    // Without SHNF_DISPLAYON a bubble leaves the phone suspended and sends nothing.
    show(0);
    EXPECT_TRUE(transitions().empty());
    show(SHNF_DISPLAYON);
    EXPECT_EQ(transitions(), std::vector<DWORD>{POWER_STATE_ON});
    show(SHNF_DISPLAYON);  // already on
    EXPECT_TRUE(transitions().empty());

    // Three calls of show have left dwID at 3, and that bubble is already removed, so the
    // identifier can be used again.
    bubble.grfFlags = 0;
    ASSERT_EQ(SHNotificationAdd(&bubble), S_OK);
    const std::vector<hs::shell::ShownBubble> shown = hs::shell::ShownBubbles();
    ASSERT_EQ(shown.size(), 1u);
    // Tags go, the newline and space after "you" become one space, and the script's text is left
    // out. The paragraph's end gives a blank line, and the second list item starts a new line
    // without needing a closing tag.
    EXPECT_EQ(shown[0].body, L"Where you are\r\n\r\none\r\ntwo");
    ASSERT_EQ(SHNotificationRemove(&kClass, bubble.dwID), S_OK);
    // The request is ended before the queue it writes to is closed.
    StopPowerNotifications(request);
    CloseMsgQueue(queue);
}
