// The input panel as programs and the user meet it: its state and place, the setting change
// that tells windows of it, and keys tapped on it typing into the focused field.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "../../user/tests/user_test_support.h"
#include "../keyboard.h"
#include "../panel_state.h"
#include "handset/host/display.h"
#include "handset/host/input_panel.h"
#include "handset/host/user.h"

namespace {

using user_test::MakeWindow;

// Drives the real panel program through the public calls and injected taps, and checks what a
// top-level window and its edit fields receive. The fixture gives each test a foreground window
// and an empty message log, then closes the panel and waits for its process. Info reads the state
// through SipGetInfo, and Tap finds a key by laying out the same keyboard inside the reported
// rectangle. Because panel and test are separate processes, results that arrive as messages are
// awaited with PumpUntil.
SIPINFO Info() {
    SIPINFO si{};
    si.cbSize = sizeof si;
    EXPECT_TRUE(SipGetInfo(&si));
    return si;
}

// Reads at most 63 characters, enough for the short texts typed here.
std::wstring Text(HWND hwnd) {
    wchar_t buffer[64] = {};
    GetWindowTextW(hwnd, buffer, 64);
    return buffer;
}

class InputPanel : public ::testing::Test {
protected:
    void SetUp() override {
        user_test::Log().clear();
        top_ = MakeWindow(WS_VISIBLE, 0, 52, 480, 536);
        SetForegroundWindow(top_);
        user_test::Drain();
    }
    // The process handle is opened before the close is posted, since afterwards the process may be
    // gone and could not be waited for. Waiting keeps a leaving panel from being found by the next
    // test.
    void TearDown() override {
        DestroyWindow(top_);
        // The panel's program ends with its window.
        HWND panel = FindWindowW(L"SipWndClass", nullptr);
        if (!panel) return;
        DWORD pid = 0;
        GetWindowThreadProcessId(panel, &pid);
        HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
        PostMessageW(panel, WM_CLOSE, 0, 0);
        if (process) {
            EXPECT_EQ(WaitForSingleObject(process, 10000), WAIT_OBJECT_0);
            CloseHandle(process);
        }
    }
    // Taps the key of `layout` that types `c`, as a finger on the screen.
    void Tap(hs::sip::Layout layout, wchar_t c, bool digitsOnly = false) {
        const RECT panel = Info().rcSipRect;
        const auto keys =
            hs::sip::LayOut(layout, panel.right - panel.left, panel.bottom - panel.top, digitsOnly);
        for (const hs::sip::Key& k : keys) {
            if (k.kind != hs::sip::KeyKind::Character || k.character != c) continue;
            const int x = panel.left + (k.rect.left + k.rect.right) / 2,
                      y = panel.top + (k.rect.top + k.rect.bottom) / 2;
            ASSERT_TRUE(hs::user::InjectPointer(hs::user::PointerAction::Down, x, y));
            // The release is what types; the press alone marks the key.
            ASSERT_TRUE(hs::user::InjectPointer(hs::user::PointerAction::Up, x, y));
            return;
        }
        FAIL() << "no key for " << char(c);
    }
    HWND top_ = nullptr;
};

TEST_F(InputPanel, ShowsAboveTheMenuBarAndTellsEveryTopLevelWindow) {
    SIPINFO si = Info();
    EXPECT_EQ(si.fdwFlags & SIPF_ON, 0u);
    const int menuBar = GetSystemMetrics(SM_CYMENU);
    EXPECT_EQ(si.rcSipRect.bottom, 640 - menuBar);
    EXPECT_EQ(si.rcSipRect.bottom - si.rcSipRect.top, hs::sip::PanelHeight(480, 640));
    EXPECT_EQ(si.rcSipRect.left, 0);
    EXPECT_EQ(si.rcSipRect.right, 480);
    // With the panel off, the visible desktop reaches down to the menu bar; once it is on, it
    // stops at the panel's top.
    EXPECT_EQ(si.rcVisibleDesktop.bottom, 640 - menuBar);
    SIPINFO small{};
    // 40 bytes is below the 48 that SipGetInfo asks for, so the call fails before it writes any
    // field.
    small.cbSize = 40;
    EXPECT_FALSE(SipGetInfo(&small));
    EXPECT_FALSE(SipGetInfo(nullptr));

    ASSERT_TRUE(SipShowIM(SIPF_ON));
    si = Info();
    EXPECT_EQ(si.fdwFlags & SIPF_ON, DWORD(SIPF_ON));
    EXPECT_EQ(si.rcVisibleDesktop.bottom, si.rcSipRect.top);
    // The panel sends its broadcast without waiting for receivers, so the message may come after
    // SipShowIM has returned and needs pumping.
    ASSERT_TRUE(
        user_test::PumpUntil([&] { return user_test::Received(top_, WM_SETTINGCHANGE).size() == 1; }));
    EXPECT_EQ(user_test::Received(top_, WM_SETTINGCHANGE)[0].wParam, WPARAM(SPI_SETSIPINFO));
    HWND panel = FindWindowW(L"SipWndClass", nullptr);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(IsWindowVisible(panel));
    RECT r{};
    GetWindowRect(panel, &r);
    EXPECT_TRUE(EqualRect(&r, &si.rcSipRect));
    EXPECT_EQ(GetForegroundWindow(), top_) << "the panel never takes the foreground";

    // A rotation moves the panel to the bottom of the turned screen, with the keyboard's
    // landscape height.
    ASSERT_TRUE(hs::display::Rotate(DMDO_90));
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(panel, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored);  // after its setting change
    // On the turned screen, width and height change places: the right edge is 640 and the bottom
    // 480 less the menu bar.
    si = Info();
    EXPECT_EQ(si.rcSipRect.right, 640);
    EXPECT_EQ(si.rcSipRect.bottom, 480 - menuBar);
    EXPECT_EQ(si.rcSipRect.bottom - si.rcSipRect.top, hs::sip::PanelHeight(640, 480));
    GetWindowRect(panel, &r);
    EXPECT_TRUE(EqualRect(&r, &si.rcSipRect));
    ASSERT_TRUE(hs::display::Rotate(DMDO_0));
    user_test::Drain();
    // Rotation brings setting changes of its own; clearing the log keeps them out of the counts
    // below.
    user_test::Log().clear();

    ASSERT_TRUE(SipShowIM(SIPF_ON));  // already shown: nothing to tell
    ASSERT_TRUE(SipShowIM(SIPF_OFF));
    EXPECT_EQ(Info().fdwFlags & SIPF_ON, 0u);
    EXPECT_FALSE(IsWindowVisible(panel));
    // Counts the panel's own changes by their wParam, leaving other setting changes aside.
    auto panelChanges = [&] {
        size_t n = 0;
        for (const auto& m : user_test::Received(top_, WM_SETTINGCHANGE)) n += m.wParam == SPI_SETSIPINFO;
        return n;
    };
    // One change covers both calls above: the repeated show adds none and the hide adds one.
    ASSERT_TRUE(user_test::PumpUntil([&] { return panelChanges() == 1; }));
    // The flag is already off, so ShowPanel returns before it looks for the panel.
    ASSERT_TRUE(SipShowIM(SIPF_OFF));
    user_test::Drain();
    EXPECT_EQ(panelChanges(), 1u) << "hiding a hidden panel tells nobody";
}

TEST_F(InputPanel, TappedKeysTypeIntoTheFocusedFieldAndDigitsFieldsGetDigits) {
    HWND name = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 10, 10, 300, 40, top_, nullptr,
                                nullptr, nullptr);
    HWND number = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_NUMBER, 10, 60, 300, 40, top_,
                                  nullptr, nullptr, nullptr);
    // The focus is set before the panel is shown, so the first layout is chosen for a plain text
    // field.
    SetFocus(name);
    ASSERT_TRUE(SipShowIM(SIPF_ON));
    Tap(hs::sip::Layout::Letters, L'h');
    Tap(hs::sip::Layout::Letters, L'i');
    ASSERT_TRUE(user_test::PumpUntil([&] { return Text(name) == L"hi"; })) << "typed: " << Text(name).size();
    // Tapping has not moved the focus; otherwise the second letter would have had no field to go
    // to.
    EXPECT_EQ(GetFocus(), name);

    // The digits field makes the panel offer digits; its keys type there.
    SetFocus(number);
    Tap(hs::sip::Layout::Digits, L'4', true);
    Tap(hs::sip::Layout::Digits, L'2', true);
    ASSERT_TRUE(user_test::PumpUntil([&] { return Text(number) == L"42"; }));

    // A "phone" input context, set through the shell library, asks for digits too; the state
    // says whose class it is.
    SetFocus(name);
    // With no class set, CurrentPanel reports the word default, while InputClassOf gives an empty
    // string, as the last check of this test shows.
    EXPECT_EQ(hs::sip::CurrentPanel().inputClass, L"default");
    ASSERT_EQ(SHSetInputContext(name, SHIC_FEATURE_CLASS, L"phone"), S_OK);
    EXPECT_EQ(hs::sip::CurrentPanel().inputClass, L"phone");
    wchar_t context[16] = {};
    DWORD size = sizeof context;
    ASSERT_EQ(SHGetInputContext(name, SHIC_FEATURE_CLASS, context, &size), S_OK);
    EXPECT_STREQ(context, L"phone");
    Tap(hs::sip::Layout::Digits, L'7');
    // The 7 lands after the earlier text, so the field kept its contents while the focus was
    // elsewhere.
    ASSERT_TRUE(user_test::PumpUntil([&] { return Text(name) == L"hi7"; }));
    ASSERT_EQ(SHSetInputContext(name, SHIC_FEATURE_RESTOREDEFAULT, nullptr), S_OK);
    EXPECT_EQ(hs::sip::InputClassOf(name), L"");
}

// The panel follows the program that showed it: when that program ends the panel hides, and
// a hidden panel's program ends soon after.
TEST_F(InputPanel, HidesWhenItsProgramEndsAndLeavesWhenHidden) {
    // The child signals this event, so its process is known to be running before the panel is told
    // to follow it.
    HANDLE ready = CreateEventW(nullptr, FALSE, FALSE, L"sip.test.child.ready");
    const pid_t child = user_test::Spawn({"window", "SipTestChild", "child", "sip.test.child.ready"});
    ASSERT_GT(child, 0);
    ASSERT_EQ(WaitForSingleObject(ready, 10000), WAIT_OBJECT_0);
    CloseHandle(ready);
    ASSERT_TRUE(hs::sip::ShowPanel(true, DWORD(child)));
    HWND panel = FindWindowW(L"SipWndClass", nullptr);
    ASSERT_NE(panel, nullptr);
    DWORD pid = 0;
    GetWindowThreadProcessId(panel, &pid);
    // Opened while the panel is still up, so that the end of its process can be awaited later.
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    ASSERT_NE(process, nullptr);

    // A killed child cannot hide the panel itself, so the hiding has to come from the panel's wait
    // on its process.
    kill(child, SIGKILL);
    user_test::Reap(child);
    auto changes = [&] { return user_test::Received(top_, WM_SETTINGCHANGE).size(); };
    // Both changes are awaited together, as the log may take in the first one late.
    ASSERT_TRUE(user_test::PumpUntil([&] { return changes() == 2; }));  // shown, then hidden
    EXPECT_EQ(Info().fdwFlags & SIPF_ON, 0u);
    // The hidden panel waits 3 seconds before it leaves, well inside the 10 allowed here.
    EXPECT_EQ(WaitForSingleObject(process, 10000), WAIT_OBJECT_0) << "the hidden panel's program ends";
    CloseHandle(process);

    // The next show starts it again.
    ASSERT_TRUE(SipShowIM(SIPF_ON));
    // SipShowIM returns after the new panel has handled its message, so the window can be checked
    // without pumping.
    EXPECT_TRUE(IsWindowVisible(FindWindowW(L"SipWndClass", nullptr)));
}

TEST_F(InputPanel, TypingAsThePanelBreaksLinesAndErases) {
    HWND notes = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 10, 10, 300, 100,
                                 top_, nullptr, nullptr, nullptr);
    SetFocus(notes);
    // No panel is needed, as the characters are injected directly. After ab and the line break, c
    // is typed and erased again, then d follows, which leaves ab, CR LF and d.
    for (wchar_t c : std::wstring(L"ab\nc\bd")) ASSERT_TRUE(hs::sip::TypeAsPanel(c));
    ASSERT_TRUE(user_test::PumpUntil([&] { return Text(notes) == L"ab\r\nd"; })) << Text(notes).size();
}

}  // namespace
