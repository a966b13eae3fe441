// Touch-screen and key input as the window system routes it.
#include "handset/host/action_key.h"
#include "handset/host/user.h"
#include "user_test_support.h"

namespace {
using namespace user_test;
using hs::user::InjectChar;
using hs::user::InjectKey;
using hs::user::InjectPointer;
using hs::user::PointerAction;

// Both halves are injected before anything is read; the drain then lets the windows handle them,
// so the log is complete when this returns.
void Tap(int x, int y) {
    InjectPointer(PointerAction::Down, x, y);
    InjectPointer(PointerAction::Up, x, y);
    Drain();
}

TEST(Input, ATapGoesToTheWindowUnderItInClientCoordinates) {
    HWND a = MakeWindow(WS_POPUP | WS_VISIBLE, 0, 60, 200, 200);
    // The overlap with a is x 100 to 200 and y 160 to 260 on the screen; the table below has
    // points inside and outside it.
    HWND b = MakeWindow(WS_POPUP | WS_VISIBLE, 100, 160, 200, 200);  // over a's lower right
    HWND child = MakeWindow(WS_CHILD | WS_VISIBLE, 10, 20, 50, 40, a, 5);
    HWND disabled = MakeWindow(WS_CHILD | WS_VISIBLE | WS_DISABLED, 100, 20, 50, 40, a, 6);
    HWND hidden = MakeWindow(WS_CHILD, 10, 100, 50, 40, a, 7);
    Drain();
    // The first pair is a screen point, the second the same point in the receiver's client area.
    // The child sits at screen (10, 80), its parent's (0, 60) plus (10, 20), so a tap at (20, 90)
    // must arrive as (10, 10).
    struct Case {
        int x, y;
        HWND to;
        int cx, cy;
    } cases[] = {
        {20, 90, child, 10, 10},  // a child window
        {5, 65, a, 5, 5},         // its parent around it
        {120, 90, a, 120, 30},    // a disabled child leaves it to the parent
        {20, 170, a, 20, 110},    // a hidden child too
        {150, 210, b, 50, 50},    // where b covers a
        {250, 300, b, 150, 140},  // b alone
        {50, 230, a, 50, 170},    // a where b does not reach
    };
    for (const Case& c : cases) {
        // A tap activates and raises its window: b goes back on top each time.
        SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        // Raising b and the previous tap leave messages behind; clearing them makes the counts
        // below belong to this tap alone.
        Log().clear();
        Tap(c.x, c.y);
        auto downs = Received(c.to, WM_LBUTTONDOWN);
        auto ups = Received(c.to, WM_LBUTTONUP);
        ASSERT_EQ(downs.size(), 1u) << c.x << "," << c.y;
        ASSERT_EQ(ups.size(), 1u) << c.x << "," << c.y;
        EXPECT_EQ(downs[0].lParam, MAKELPARAM(c.cx, c.cy)) << c.x << "," << c.y;
        // wParam tells which buttons are down after the event: the left one on a press, none on a
        // release.
        EXPECT_EQ(downs[0].wParam, WPARAM(MK_LBUTTON));
        EXPECT_EQ(ups[0].wParam, 0u);
        // The disabled and hidden children are in this list too, so a press that reached them as
        // well as the parent would fail.
        for (HWND other : {a, b, child, disabled, hidden}) {
            if (other != c.to) {
                EXPECT_TRUE(Received(other, WM_LBUTTONDOWN).empty()) << c.x << "," << c.y;
            }
        }
    }
    EXPECT_FALSE(InjectPointer(PointerAction::Down, 400, 20));  // no window there
}

TEST(Input, ADragIsAStreamOfMovesThatTheCaptureKeeps) {
    HWND frame = MakeWindow(WS_POPUP | WS_VISIBLE, 0, 0, 240, 320);
    HWND child = MakeWindow(WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, frame, 1);
    // The child takes the capture on the press and gives it up on the release, as a control being
    // dragged does. Returning false leaves the message to its usual processing.
    OnMessage() = [child](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT*) {
        if (hwnd == child && msg == WM_LBUTTONDOWN) SetCapture(hwnd);
        if (hwnd == child && msg == WM_LBUTTONUP) ReleaseCapture();
        return false;
    };
    Drain();
    Log().clear();
    InjectPointer(PointerAction::Down, 20, 20);
    // The press must be handled before the moves are injected, because the capture is taken in its
    // handler.
    Drain();
    EXPECT_EQ(GetCapture(), child);
    // The points run from (50, 30) to (170, 70), and the later ones lie outside the child. Five
    // moves in must be five moves out, so none may be merged.
    for (int i = 1; i <= 5; ++i) InjectPointer(PointerAction::Move, 20 + i * 30, 20 + i * 10);
    InjectPointer(PointerAction::Up, 200, 100);
    Drain();
    auto moves = Received(child, WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 5u);
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(moves[i - 1].wParam, WPARAM(MK_LBUTTON));
        // The child's origin is (10, 10), so the last move at screen x = 170 arrives as 160, far
        // beyond its width of 50.
        EXPECT_EQ(GET_X_LPARAM(moves[i - 1].lParam), 10 + i * 30);  // outside the child, still its own
        EXPECT_EQ(GET_Y_LPARAM(moves[i - 1].lParam), 10 + i * 10);
    }
    ASSERT_EQ(Received(child, WM_LBUTTONUP).size(), 1u);
    EXPECT_EQ(Received(child, WM_LBUTTONUP)[0].lParam, MAKELPARAM(190, 90));
    EXPECT_TRUE(Received(frame, WM_MOUSEMOVE).empty());
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(Received(child, WM_CAPTURECHANGED).size(), 1u);

    // Released: moves go by the point again, with negative coordinates where they belong.
    InjectPointer(PointerAction::Move, 100, 5);
    Drain();
    ASSERT_EQ(Received(frame, WM_MOUSEMOVE).size(), 1u);
    EXPECT_EQ(Received(frame, WM_MOUSEMOVE)[0].wParam, 0u);
    InjectPointer(PointerAction::Down, 20, 20);
    InjectPointer(PointerAction::Move, 5, 5);
    Drain();
    // The log still holds the five earlier moves, so the newest is taken. Screen x = 5 less the
    // child's 10 is -5; GET_X_LPARAM keeps the sign, where LOWORD would give 65531.
    EXPECT_EQ(GET_X_LPARAM(Received(child, WM_MOUSEMOVE).back().lParam), -5);
}

TEST(Input, KeysGoToTheFocusOfTheForegroundWindow) {
    HWND a = MakeWindow(WS_POPUP | WS_VISIBLE, 0, 0, 240, 320);
    HWND edit = MakeWindow(WS_CHILD | WS_VISIBLE, 10, 10, 100, 20, a, 1);
    HWND b = MakeWindow(WS_POPUP | WS_VISIBLE, 0, 0, 240, 320);
    ASSERT_TRUE(SetForegroundWindow(a));
    // The focus goes to a child, so the checks can tell delivery to the focus from delivery to the
    // foreground window itself.
    SetFocus(edit);
    Drain();
    EXPECT_EQ(GetForegroundWindow(), a);
    EXPECT_EQ(GetFocus(), edit);
    Log().clear();

    ASSERT_TRUE(InjectKey(VK_TTALK, true));
    // The key state changes at injection, before any message is read. The high bit means the key
    // is down; the cast makes the constant the negative SHORT that the call returns.
    EXPECT_EQ(GetAsyncKeyState(VK_TTALK), SHORT(0x8000));
    ASSERT_TRUE(InjectKey(VK_TTALK, false));
    EXPECT_EQ(GetAsyncKeyState(VK_TTALK), 0);
    InjectKey('A', true);
    InjectKey('A', false);
    Drain();
    auto downs = Received(edit, WM_KEYDOWN);
    auto ups = Received(edit, WM_KEYUP);
    ASSERT_EQ(downs.size(), 2u);
    ASSERT_EQ(ups.size(), 2u);
    EXPECT_EQ(downs[0].wParam, WPARAM(0x72));
    // Bit 31 of lParam is set on a release. The cast to an unsigned 32-bit value makes the shift
    // give exactly 0 or 1, with no sign bits carried along.
    EXPECT_EQ(DWORD(ups[0].lParam) >> 31, 1u);  // a release
    EXPECT_EQ(DWORD(downs[0].lParam) >> 31, 0u);
    ASSERT_EQ(Received(edit, WM_CHAR).size(), 1u);  // the talk key has no character
    // The key code is that of the capital letter, but with no shift held the character is the
    // small one.
    EXPECT_EQ(Received(edit, WM_CHAR)[0].wParam, WPARAM(L'a'));
    EXPECT_TRUE(Received(a, WM_KEYDOWN).empty());

    // Another window comes to the foreground: the old one hears it, keys follow.
    ASSERT_TRUE(SetForegroundWindow(b));
    Drain();
    auto activations = Received(a, WM_ACTIVATE);
    ASSERT_FALSE(activations.empty());
    EXPECT_EQ(LOWORD(activations.back().wParam), WA_INACTIVE);
    EXPECT_EQ(Received(edit, WM_KILLFOCUS).size(), 1u);
    Log().clear();
    InjectKey(VK_RETURN, true);
    // This adds a character with no key behind it. Together with the carriage return made from the
    // Return key, b gets two characters but one key press.
    InjectChar(L'#');
    Drain();
    ASSERT_EQ(Received(b, WM_KEYDOWN).size(), 1u);
    auto chars = Received(b, WM_CHAR);
    ASSERT_EQ(chars.size(), 2u);
    EXPECT_EQ(chars[0].wParam, WPARAM(L'\r'));
    EXPECT_EQ(chars[1].wParam, WPARAM(L'#'));
    EXPECT_TRUE(Received(edit, WM_KEYDOWN).empty());
}

TEST(Input, TheActionKeyIsItsOwnKeyAroundReturn) {
    HWND w = MakeWindow(WS_POPUP | WS_VISIBLE, 0, 0, 240, 320);
    ASSERT_TRUE(SetForegroundWindow(w));
    Drain();
    Log().clear();
    ASSERT_TRUE(hs::user::InjectActionKey());
    Drain();
    // Activation, painting and other messages are left out, so the comparison covers the exact
    // order of key and character messages and nothing else.
    std::vector<std::pair<UINT, WPARAM>> keys;
    for (const auto& s : Log()) {
        if (s.hwnd == w && (s.message == WM_KEYDOWN || s.message == WM_KEYUP || s.message == WM_CHAR))
            keys.emplace_back(s.message, s.wParam);
    }
    // The action key is pressed first and released last, with a whole Return stroke between. Only
    // Return gives a character, so a program that knows just Return still works.
    const std::vector<std::pair<UINT, WPARAM>> expected = {{WM_KEYDOWN, 0x86},
                                                           {WM_KEYDOWN, VK_RETURN},
                                                           {WM_CHAR, L'\r'},
                                                           {WM_KEYUP, VK_RETURN},
                                                           {WM_KEYUP, 0x86}};
    EXPECT_EQ(keys, expected);
    // A fresh press of the action key carries lParam 1, as the phone's keypad gives it.
    EXPECT_EQ(Received(w, WM_KEYDOWN)[0].lParam, 1);
    // Index 1 is the action key's own release, which follows Return's.
    EXPECT_EQ(DWORD(Received(w, WM_KEYUP)[1].lParam) >> 31, 1u);
}

TEST(Input, AButtonDownActivatesItsWindow) {
    HWND a = MakeWindow(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    HWND b = MakeWindow(WS_POPUP | WS_VISIBLE, 120, 0, 100, 100);
    SetForegroundWindow(a);
    Drain();
    Log().clear();
    // The point lies in b, which spans x 120 to 220 and does not overlap a, so stacking order
    // plays no part.
    Tap(150, 50);
    EXPECT_EQ(GetForegroundWindow(), b);
    EXPECT_EQ(GetActiveWindow(), b);
    auto activations = Received(b, WM_ACTIVATE);
    ASSERT_EQ(activations.size(), 1u);
    // Activation by pointer has its own code, different from the WA_ACTIVE of a plain activation,
    // and lParam names the window that lost it.
    EXPECT_EQ(LOWORD(activations[0].wParam), WA_CLICKACTIVE);
    EXPECT_EQ(HWND(activations[0].lParam), a);
    // Activation comes before the button down.
    size_t activate = 0, down = 0;
    // Each index keeps the last match. If the button down were missing, its index would stay 0 and
    // the comparison below would fail.
    for (size_t i = 0; i < Log().size(); ++i) {
        if (Log()[i].hwnd == b && Log()[i].message == WM_ACTIVATE) activate = i;
        if (Log()[i].hwnd == b && Log()[i].message == WM_LBUTTONDOWN) down = i;
    }
    EXPECT_LT(activate, down);
}

}  // namespace
