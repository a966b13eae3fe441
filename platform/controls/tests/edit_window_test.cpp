// The edit field's window as programs drive it: messages, notifications to the parent, the
// caret, the clipboard, and what it draws.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "../../user/tests/user_test_support.h"
#include "handset/host/screen.h"
#include "handset/host/user.h"

namespace {

using user_test::Log;
using user_test::MakeWindow;

class EditWindow : public ::testing::Test {
protected:
    void SetUp() override {
        Log().clear();
        parent_ = MakeWindow(WS_VISIBLE, 0, 100, 480, 300);
        ASSERT_NE(parent_, nullptr);
        SetForegroundWindow(parent_);
        user_test::Drain();
    }
    void TearDown() override { DestroyWindow(parent_); }  // the fields with it
    HWND Edit(DWORD style, const wchar_t* text = L"", const wchar_t* cls = L"EDIT", int id = 7) {
        return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, 10, 10, 300, 40, parent_,
                               reinterpret_cast<HMENU>(intptr_t(id)), nullptr, nullptr);
    }
    // The notification codes the parent got from `edit`, in order.
    std::vector<WORD> Codes(HWND edit) {
        std::vector<WORD> codes;
        for (const auto& s : user_test::Received(parent_, WM_COMMAND)) {
            if (HWND(s.lParam) == edit) codes.push_back(HIWORD(s.wParam));
        }
        return codes;
    }
    static std::wstring Text(HWND hwnd) {
        wchar_t buffer[256] = {};
        GetWindowTextW(hwnd, buffer, 256);
        return buffer;
    }
    HWND parent_ = nullptr;
};

TEST_F(EditWindow, TypedKeysReachTheFieldAndTheParentHearsOfEachChange) {
    HWND edit = Edit(0, L"x");
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(Codes(edit).empty()) << "making the field notifies nothing";
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 1, 1);
    // Keys as the phone's keyboard gives them: a key whose character TranslateMessage makes, and
    // a character alone, as the input panel sends it.
    ASSERT_TRUE(hs::user::InjectKey('A', true));
    ASSERT_TRUE(hs::user::InjectKey('A', false));
    ASSERT_TRUE(hs::user::InjectChar(L'!'));
    ASSERT_TRUE(user_test::PumpUntil([&] { return Text(edit) == L"xa!"; }));
    SetWindowTextW(edit, L"reset");
    SetFocus(parent_);
    const std::vector<WORD> expected = {EN_SETFOCUS, EN_UPDATE, EN_CHANGE, EN_UPDATE,
                                        EN_CHANGE,   EN_UPDATE, EN_CHANGE, EN_KILLFOCUS};
    EXPECT_EQ(Codes(edit), expected);
    for (const auto& s : user_test::Received(parent_, WM_COMMAND)) EXPECT_EQ(LOWORD(s.wParam), 7);
    EXPECT_EQ(Text(edit), L"reset");
    EXPECT_EQ(SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0), 5);
    EXPECT_EQ(SendMessageW(edit, WM_GETDLGCODE, 0, 0) & DLGC_WANTCHARS, DLGC_WANTCHARS);
}

TEST_F(EditWindow, CutCopyPasteAndUndo) {
    HWND a = Edit(0, L"hello world");
    HWND b = Edit(0, L"say ");
    SendMessageW(a, EM_SETSEL, 6, 11);
    SendMessageW(a, WM_CUT, 0, 0);
    EXPECT_EQ(Text(a), L"hello ");
    SendMessageW(b, EM_SETSEL, 4, 4);
    SendMessageW(b, WM_PASTE, 0, 0);
    SendMessageW(b, WM_PASTE, 0, 0);
    EXPECT_EQ(Text(b), L"say worldworld");
    EXPECT_TRUE(SendMessageW(b, EM_CANUNDO, 0, 0));
    SendMessageW(b, WM_UNDO, 0, 0);
    EXPECT_EQ(Text(b), L"say world");
    SendMessageW(a, WM_UNDO, 0, 0);
    EXPECT_EQ(Text(a), L"hello world");
    SendMessageW(a, EM_SETSEL, 0, 5);
    SendMessageW(a, WM_COPY, 0, 0);
    SendMessageW(b, EM_SETSEL, 0, -1);
    SendMessageW(b, WM_PASTE, 0, 0);
    EXPECT_EQ(Text(b), L"hello");
    SendMessageW(b, EM_SETSEL, 0, 1);
    SendMessageW(b, WM_CLEAR, 0, 0);
    EXPECT_EQ(Text(b), L"ello");
    SendMessageW(b, EM_REPLACESEL, TRUE, LPARAM(L"J"));
    EXPECT_EQ(Text(b), L"Jello");
    DWORD start = 0, end = 0;
    SendMessageW(b, EM_GETSEL, WPARAM(&start), LPARAM(&end));
    EXPECT_EQ(start, 1u);
    EXPECT_EQ(end, 1u);
    // A password field never gives its text to the clipboard.
    HWND secret = Edit(ES_PASSWORD, L"s3cret");
    SendMessageW(secret, EM_SETSEL, 0, -1);
    SendMessageW(secret, WM_COPY, 0, 0);
    SendMessageW(secret, WM_CUT, 0, 0);
    EXPECT_EQ(Text(secret), L"s3cret");
    EXPECT_EQ(SendMessageW(secret, EM_GETPASSWORDCHAR, 0, 0), L'*');
    SendMessageW(b, EM_SETSEL, 0, -1);
    SendMessageW(b, WM_PASTE, 0, 0);
    EXPECT_EQ(Text(b), L"hello");
}

TEST_F(EditWindow, LimitDigitsAndCapitalisedFields) {
    HWND edit = Edit(0);
    SendMessageW(edit, EM_LIMITTEXT, 3, 0);
    EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 3);
    for (wchar_t c : std::wstring(L"abcd")) SendMessageW(edit, WM_CHAR, c, 1);
    EXPECT_EQ(Text(edit), L"abc");
    std::vector<WORD> codes = Codes(edit);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), EN_MAXTEXT);

    // Digits only, switched on after creation as programs do.
    HWND digits = Edit(0);
    SetWindowLongW(digits, GWL_STYLE, GetWindowLongW(digits, GWL_STYLE) | ES_NUMBER);
    for (wchar_t c : std::wstring(L"1a2")) SendMessageW(digits, WM_CHAR, c, 1);
    EXPECT_EQ(Text(digits), L"12");

    // A password field made so after creation shows stars and keeps its text to itself.
    HWND pin = Edit(0, L"1234");
    const LRESULT plainEnd = SendMessageW(pin, EM_POSFROMCHAR, 4, 0);
    SetWindowLongW(pin, GWL_STYLE, GetWindowLongW(pin, GWL_STYLE) | ES_PASSWORD);
    UpdateWindow(pin);
    EXPECT_NE(SendMessageW(pin, EM_POSFROMCHAR, 4, 0), plainEnd) << "stars are not digits wide";
    EXPECT_EQ(Text(pin), L"1234");

    HWND cap = Edit(0, L"", L"CAPEDIT");
    ASSERT_NE(cap, nullptr);
    for (wchar_t c : std::wstring(L"anna")) SendMessageW(cap, WM_CHAR, c, 1);
    EXPECT_EQ(Text(cap), L"Anna");
    wchar_t name[32];
    GetClassNameW(cap, name, 32);
    EXPECT_STREQ(name, L"CAPEDIT");
}

TEST_F(EditWindow, LinesCharactersAndPositions) {
    HWND edit = CreateWindowExW(0, L"EDIT", L"first\r\nsecond line\r\nthird",
                                WS_CHILD | WS_VISIBLE | ES_MULTILINE | WS_VSCROLL, 10, 10, 400, 200, parent_,
                                nullptr, nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(SendMessageW(edit, EM_GETLINECOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageW(edit, EM_LINEINDEX, 1, 0), 7);
    EXPECT_EQ(SendMessageW(edit, EM_LINELENGTH, 8, 0), 11);
    EXPECT_EQ(SendMessageW(edit, EM_LINEFROMCHAR, 20, 0), 2);
    // A character's place and back.
    const LRESULT pos = SendMessageW(edit, EM_POSFROMCHAR, 9, 0);
    const LRESULT hit = SendMessageW(edit, EM_CHARFROMPOS, 0, MAKELPARAM(LOWORD(pos) + 1, HIWORD(pos) + 2));
    EXPECT_EQ(LOWORD(hit), 9);
    EXPECT_EQ(HIWORD(hit), 1);
    // Past the end of a line: its end; below the last line: the last line.
    const LRESULT below = SendMessageW(edit, EM_CHARFROMPOS, 0, MAKELPARAM(399, 199));
    EXPECT_EQ(HIWORD(below), 2);
    EXPECT_EQ(LOWORD(below), 25);

    // The caret follows the selection's end while the field has the focus.
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 9, 9);
    POINT caret{};
    ASSERT_TRUE(GetCaretPos(&caret));
    EXPECT_EQ(caret.x, GET_X_LPARAM(pos));
    EXPECT_EQ(caret.y, GET_Y_LPARAM(pos));

    // A long paragraph wraps at the field's width.
    SetWindowTextW(edit, std::wstring(200, L'w').insert(100, L" ").c_str());
    EXPECT_GT(SendMessageW(edit, EM_GETLINECOUNT, 0, 0), 2);

    // A bigger font makes taller lines.
    SetWindowTextW(edit, L"a\r\nb");
    const int before = HIWORD(SendMessageW(edit, EM_POSFROMCHAR, 3, 0));
    LOGFONTW lf{};
    lf.lfHeight = -60;
    HFONT big = CreateFontIndirectW(&lf);
    SendMessageW(edit, WM_SETFONT, WPARAM(big), TRUE);
    EXPECT_EQ(HFONT(SendMessageW(edit, WM_GETFONT, 0, 0)), big);
    EXPECT_GT(int(HIWORD(SendMessageW(edit, EM_POSFROMCHAR, 3, 0))), before);
    DestroyWindow(edit);
    DeleteObject(big);
}

TEST_F(EditWindow, KeysAndThePenMoveTheCaretAndSelect) {
    HWND edit = Edit(0, L"abcdef");
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 6, 6);
    SendMessageW(edit, WM_KEYDOWN, VK_LEFT, 0);
    SendMessageW(edit, WM_KEYDOWN, VK_HOME, 0);
    SendMessageW(edit, WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_EQ(Text(edit), L"bcdef");
    SendMessageW(edit, WM_KEYDOWN, VK_END, 0);
    SendMessageW(edit, WM_CHAR, L'\b', 0);
    EXPECT_EQ(Text(edit), L"bcde");
    // Press at the start, drag to the end: everything is selected.
    const LRESULT first = SendMessageW(edit, EM_POSFROMCHAR, 0, 0);
    const LRESULT last = SendMessageW(edit, EM_POSFROMCHAR, 4, 0);
    SendMessageW(edit, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(LOWORD(first), HIWORD(first) + 2));
    EXPECT_EQ(GetCapture(), edit);
    SendMessageW(edit, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(LOWORD(last) + 20, HIWORD(last) + 2));
    SendMessageW(edit, WM_LBUTTONUP, 0, MAKELPARAM(LOWORD(last) + 20, HIWORD(last) + 2));
    EXPECT_EQ(GetCapture(), nullptr);
    DWORD start = 9, end = 9;
    SendMessageW(edit, EM_GETSEL, WPARAM(&start), LPARAM(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 4u);
}

// What the field shows: the selection in the highlight colour with white text, the caret
// inverted where GetCaretPos says, the rest on white.
TEST_F(EditWindow, DrawsTheSelectionAndTheCaret) {
    HWND edit = Edit(0, L"mmmm mmmm");
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 5, 9);
    UpdateWindow(edit);
    const hs::screen::FrameBuffer screen = hs::screen::Screen();
    auto at = [&](int x, int y) { return hs::screen::ExpandPixel(screen.pixels[y * screen.stride + x]); };
    RECT r{};
    GetWindowRect(edit, &r);
    const LRESULT selFrom = SendMessageW(edit, EM_POSFROMCHAR, 5, 0);
    const int midY = r.top + HIWORD(selFrom) + 2;
    // Somewhere inside the selected run there is highlight, and in front of it only white and text.
    int highlight = 0, white = 0;
    for (int x = r.left + LOWORD(selFrom) + 1; x < r.left + LOWORD(selFrom) + 20; ++x)
        highlight += at(x, midY) == 0x296DDE;
    for (int x = r.left + 1; x < r.left + 4; ++x) white += at(x, midY) == 0xFFFFFF;
    EXPECT_GT(highlight, 5);
    EXPECT_EQ(white, 3);

    // Collapse the selection: the caret shows, inverted, at its place; the highlight is gone.
    SendMessageW(edit, EM_SETSEL, 2, 2);
    UpdateWindow(edit);
    POINT caret{};
    ASSERT_TRUE(GetCaretPos(&caret));
    const int caretMid = r.top + caret.y + 4;
    EXPECT_EQ(at(r.left + caret.x, caretMid) & 0xF8FCF8, 0u) << "the caret over white is black";
    EXPECT_EQ(at(r.left + LOWORD(selFrom) + 3, midY) == 0x296DDE, false);
    HideCaret(edit);
    UpdateWindow(edit);
    EXPECT_EQ(at(r.left + caret.x, caretMid), 0xFFFFFFu) << "a hidden caret leaves white";
}

TEST(WindowProps, NamesValuesAndTheirWindow) {
    HWND w = MakeWindow(0, 0, 0, 10, 10);
    ASSERT_NE(w, nullptr);
    int field = 0;
    EXPECT_TRUE(SetPropW(w, L"PROP_EDIT", &field));
    EXPECT_EQ(GetPropW(w, L"prop_edit"), &field) << "names are compared without case";
    EXPECT_TRUE(SetPropW(w, MAKEINTATOM(0xC123), HANDLE(uintptr_t(5))));
    EXPECT_EQ(GetPropW(w, MAKEINTATOM(0xC123)), HANDLE(uintptr_t(5)));
    EXPECT_TRUE(SetPropW(w, L"PROP_EDIT", HANDLE(uintptr_t(9))));  // replaced
    EXPECT_EQ(RemovePropW(w, L"PROP_EDIT"), HANDLE(uintptr_t(9)));
    EXPECT_EQ(GetPropW(w, L"PROP_EDIT"), nullptr);
    EXPECT_EQ(RemovePropW(w, L"PROP_EDIT"), nullptr);
    EXPECT_FALSE(SetPropW(w, L"", HANDLE(1)));
    EXPECT_FALSE(SetPropW(w, std::wstring(64, L'n').c_str(), HANDLE(1)));
    EXPECT_TRUE(SetPropW(w, std::wstring(63, L'n').c_str(), HANDLE(1)));
    EXPECT_FALSE(SetPropW(nullptr, L"x", HANDLE(1)));
    // A window's properties go with it.
    EXPECT_TRUE(SetPropW(w, L"gone", HANDLE(1)));
    DestroyWindow(w);
    EXPECT_EQ(GetPropW(w, L"gone"), nullptr);
    HWND next = MakeWindow(0, 0, 0, 10, 10);
    EXPECT_EQ(GetPropW(next, L"gone"), nullptr);
}

TEST(Caret, BelongsToItsThreadAndItsWindow) {
    EXPECT_EQ(GetCaretBlinkTime(), 0u) << "test handsets keep the caret steady";
    HWND w = MakeWindow(WS_VISIBLE, 0, 0, 100, 100);
    POINT p{};
    EXPECT_FALSE(GetCaretPos(&p)) << "no caret yet";
    ASSERT_TRUE(CreateCaret(w, nullptr, 2, 20));
    EXPECT_TRUE(SetCaretPos(12, 34));
    ASSERT_TRUE(GetCaretPos(&p));
    EXPECT_EQ(p.x, 12);
    EXPECT_EQ(p.y, 34);
    HWND other = MakeWindow(WS_VISIBLE, 0, 0, 100, 100);
    EXPECT_FALSE(ShowCaret(other));
    EXPECT_TRUE(ShowCaret(w));
    EXPECT_FALSE(ShowCaret(w)) << "already shown";
    EXPECT_TRUE(HideCaret(w));
    EXPECT_TRUE(HideCaret(w));
    EXPECT_TRUE(DestroyCaret());
    EXPECT_FALSE(DestroyCaret());
    EXPECT_FALSE(SetCaretPos(1, 1));
    EXPECT_EQ(SetCaretBlinkTime(300), TRUE);
    EXPECT_EQ(GetCaretBlinkTime(), 300u);
}

TEST(Cursor, IsWhereTheScreenWasTouched) {
    HWND w = MakeWindow(WS_VISIBLE, 0, 0, 480, 640);
    SetForegroundWindow(w);
    ASSERT_TRUE(hs::user::InjectPointer(hs::user::PointerAction::Down, 123, 234));
    POINT p{};
    ASSERT_TRUE(GetCursorPos(&p));
    EXPECT_EQ(p.x, 123);
    EXPECT_EQ(p.y, 234);
    hs::user::InjectPointer(hs::user::PointerAction::Up, 50, 60);
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 50);
    EXPECT_FALSE(GetCursorPos(nullptr));
}

}  // namespace

namespace {

// A program that draws a grey hint into an empty field before the field paints, as the
// framework's text fields do through a subclass.
WNDPROC g_editProc = nullptr;
LRESULT CALLBACK HintProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PAINT && GetWindowTextLengthW(hwnd) == 0) {
        HDC dc = GetDC(hwnd);
        RECT c{};
        GetClientRect(hwnd, &c);
        HBRUSH grey = CreateSolidBrush(RGB(0x99, 0x99, 0x99));
        RECT mark{c.left + 4, c.top + 4, c.left + 20, c.top + 12};
        FillRect(dc, &mark, grey);
        DeleteObject(grey);
        ReleaseDC(hwnd, dc);
    }
    return CallWindowProcW(g_editProc, hwnd, msg, wParam, lParam);
}

TEST_F(EditWindow, AnEmptyFieldKeepsWhatItsProgramDrewIntoIt) {
    HWND edit =
        CreateWindowExW(0, L"EDIT", L"", WS_CHILD, 10, 10, 300, 40, parent_, nullptr, nullptr, nullptr);
    g_editProc = reinterpret_cast<WNDPROC>(SetWindowLongW(edit, GWL_WNDPROC, LONG_PTR(HintProc)));
    const hs::screen::FrameBuffer screen = hs::screen::Screen();
    constexpr uint32_t kGrey = 0x9C9A9C;  // 0x999999 on the 5-6-5 screen
    auto hint = [&] {
        RECT r{};
        GetWindowRect(edit, &r);
        return hs::screen::ExpandPixel(screen.pixels[(r.top + 8) * screen.stride + r.left + 10]);
    };
    // Shown with the focus, as a field being edited.
    ShowWindow(edit, SW_SHOW);
    SetFocus(edit);
    UpdateWindow(edit);
    EXPECT_EQ(hint(), kGrey);
    // Typed into, the text covers the hint; emptied again, the hint is back.
    SendMessageW(edit, WM_CHAR, L'x', 1);
    UpdateWindow(edit);
    EXPECT_NE(hint(), kGrey);
    SendMessageW(edit, WM_CHAR, L'\b', 1);
    UpdateWindow(edit);
    EXPECT_EQ(hint(), kGrey);
    // Covered and uncovered, it clears itself and then shows what the program draws.
    InvalidateRect(edit, nullptr, TRUE);
    UpdateWindow(edit);
    UpdateWindow(edit);
    EXPECT_EQ(hint(), kGrey);
}

}  // namespace
