// Menu bars: made from a menu-bar record or a menu, at the bottom of the screen, their soft keys
// and taps, the keys they take over, and the tool-bar messages.
#include "dialogs_test_ids.h"
#include "handset/host/chrome.h"
#include "handset/host/user.h"
#include "handset/sip.h"
#include "user_test_support.h"

namespace {
using namespace user_test;

void Key(UINT vk) {
    hs::user::InjectKey(vk, true);
    hs::user::InjectKey(vk, false);
}

HWND MakeBar(HWND parent, DWORD flags, UINT id) {
    SHMENUBARINFO info{};
    info.cbSize = sizeof info;
    info.hwndParent = parent;
    info.dwFlags = flags;
    info.nToolBarId = id;
    info.hInstRes = GetModuleHandleW(nullptr);
    return SHCreateMenuBar(&info) ? info.hwndMB : nullptr;
}

std::wstring ButtonText(HWND bar, int index) {
    wchar_t text[64] = L"";
    TBBUTTONINFOW info{};
    info.cbSize = sizeof info;
    info.dwMask = TBIF_TEXT | TBIF_BYINDEX;
    info.pszText = text;
    info.cchText = 64;
    SendMessageW(bar, TB_GETBUTTONINFO, index, reinterpret_cast<LPARAM>(&info));
    return text;
}

class MenuBar : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = MakeWindow(WS_POPUP | WS_VISIBLE, 0, 26, 240, 294);
        Drain();
    }
    void TearDown() override { OnMessage() = nullptr; }
    std::vector<WORD> Commands() {
        std::vector<WORD> out;
        for (const Seen& s : Received(window_, WM_COMMAND)) out.push_back(LOWORD(s.wParam));
        return out;
    }
    HWND window_ = nullptr;
};

TEST_F(MenuBar, TheRecordGivesTwoSoftKeysAtTheBottomThatTheSoftKeysPress) {
    HWND bar = MakeBar(window_, 0, IDR_BAR);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(SHFindMenuBar(window_), bar);
    EXPECT_TRUE(IsWindowVisible(bar));
    RECT r;
    GetWindowRect(bar, &r);
    const RECT expected{0, GetSystemMetrics(SM_CYSCREEN) - GetSystemMetrics(SM_CYMENU),
                        GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    EXPECT_TRUE(EqualRect(&r, &expected));
    EXPECT_EQ(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0), 2);
    EXPECT_EQ(ButtonText(bar, 0), L"Done");
    EXPECT_EQ(ButtonText(bar, 1), L"Menu");

    // The input panel's button between the soft keys shows and hides the panel.
    auto sipUp = [] {
        SIPINFO info{sizeof info};
        return SipGetInfo(&info) && (info.fdwFlags & SIPF_ON);
    };
    for (bool expected : {true, false}) {
        const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
        hs::user::InjectPointer(hs::user::PointerAction::Down, x, y);
        hs::user::InjectPointer(hs::user::PointerAction::Up, x, y);
        ASSERT_TRUE(PumpUntil([&] { return sipUp() == expected; }));
    }
    EXPECT_TRUE(Commands().empty());

    // soft1: the plain button posts its command to the parent.
    Key(VK_TSOFT1);
    ASSERT_TRUE(PumpUntil([&] { return !Commands().empty(); }));
    EXPECT_EQ(Commands(), (std::vector<WORD>{IDM_DONE}));

    // soft2: the button's menu (the record's menu, sub-menu 0) opens; its choice is the command.
    OnMessage() = [](HWND, UINT msg, WPARAM, LPARAM, LRESULT*) {
        if (msg == WM_ENTERMENULOOP) {
            Key(VK_DOWN);
            Key(VK_RETURN);
        }
        return false;
    };
    Key(VK_TSOFT2);
    ASSERT_TRUE(PumpUntil([&] { return Commands().size() == 2; }));
    EXPECT_EQ(Commands()[1], IDM_OPEN);
    HMENU sub = reinterpret_cast<HMENU>(SendMessageW(bar, SHCMBM_GETSUBMENU, 0, IDM_MORE));
    EXPECT_EQ(GetMenuItemID(sub, 0), UINT(IDM_OPEN));

    // A hidden button is no soft key any more: soft1 now presses nothing.
    EXPECT_TRUE(SendMessageW(bar, TB_HIDEBUTTON, IDM_DONE, TRUE));
    OnMessage() = nullptr;
    Log().clear();
    Key(VK_TSOFT1);
    Drain();
    EXPECT_TRUE(Commands().empty());
}

TEST_F(MenuBar, TheSoftKeysGoToTheBarShownLast) {
    // Two bars of one window, as two tabs have: the second one's soft1 button is hidden.
    HWND first = MakeBar(window_, 0, IDR_BAR);
    HWND second = MakeBar(window_, 0, IDR_BAR);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(SendMessageW(second, TB_HIDEBUTTON, IDM_DONE, TRUE));
    ShowWindow(second, SW_SHOW);
    ShowWindow(first, SW_SHOW);  // over the second, as a tab shows its bar when it comes
    Drain();
    Log().clear();
    Key(VK_TSOFT1);
    ASSERT_TRUE(PumpUntil([&] { return !Commands().empty(); }));
    EXPECT_EQ(Commands(), (std::vector<WORD>{IDM_DONE}));
    ShowWindow(second, SW_SHOWNORMAL);
    Drain();
    Log().clear();
    Key(VK_TSOFT1);
    Drain();
    EXPECT_TRUE(Commands().empty());
}

TEST_F(MenuBar, FlagsMenusTapsAndTakenOverKeys) {
    // Empty and hidden bars.
    HWND empty = MakeBar(window_, SHCMBF_EMPTYBAR | SHCMBF_HIDDEN, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SendMessageW(empty, TB_BUTTONCOUNT, 0, 0), 0);
    EXPECT_FALSE(IsWindowVisible(empty));
    EXPECT_EQ(MakeBar(window_, 0, 999), nullptr);

    // From a menu: each top-level item is a button. The record's size may be the phone's own.
    SHMENUBARINFO phoneSized{};
    phoneSized.cbSize = 36;
    phoneSized.hwndParent = window_;
    phoneSized.dwFlags = SHCMBF_HMENU | SHCMBF_HIDESIPBUTTON;
    phoneSized.nToolBarId = IDM_MAIN;
    phoneSized.hInstRes = GetModuleHandleW(nullptr);
    ASSERT_TRUE(SHCreateMenuBar(&phoneSized));
    HWND bar = phoneSized.hwndMB;
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(SHFindMenuBar(window_), bar);
    EXPECT_EQ(ButtonText(bar, 0), L"&File");
    EXPECT_EQ(ButtonText(bar, 1), L"&Quit");
    TBBUTTONINFOW info{};
    info.cbSize = sizeof info;
    info.dwMask = TBIF_LPARAM | TBIF_BYINDEX;
    SendMessageW(bar, TB_GETBUTTONINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(GetMenuItemID(reinterpret_cast<HMENU>(info.lParam), 0), UINT(IDM_OPEN));

    // The parent covers the bar's place: brought forward again, it does not cover the bar.
    HWND cover =
        MakeWindow(WS_POPUP | WS_VISIBLE, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    Drain();
    RECT r;
    GetWindowRect(bar, &r);
    EXPECT_EQ(WindowFromPoint(POINT{r.left + 5, r.top + 5}), cover);
    MoveWindow(window_, 0, 26, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN) - 26, TRUE);
    SetForegroundWindow(window_);
    Drain();
    EXPECT_EQ(WindowFromPoint(POINT{r.left + 5, r.top + 5}), bar);
    DestroyWindow(cover);
    Drain();

    // A tap on the right half presses the second button.
    const int x = r.right - 20, y = (r.top + r.bottom) / 2;
    hs::user::InjectPointer(hs::user::PointerAction::Down, x, y);
    hs::user::InjectPointer(hs::user::PointerAction::Up, x, y);
    ASSERT_TRUE(PumpUntil([&] { return !Commands().empty(); }));
    EXPECT_EQ(Commands(), (std::vector<WORD>{IDM_QUIT}));

    // The talk key taken over: it reaches the parent as WM_HOTKEY, down and up.
    EXPECT_TRUE(SendMessageW(bar, SHCMBM_OVERRIDEKEY, VK_TTALK,
                             MAKELPARAM(SHMBOF_NODEFAULT | SHMBOF_NOTIFY, SHMBOF_NODEFAULT | SHMBOF_NOTIFY)));
    Key(VK_TTALK);
    ASSERT_TRUE(PumpUntil([&] { return Received(window_, WM_HOTKEY).size() == 2; }));
    auto hot = Received(window_, WM_HOTKEY);
    EXPECT_EQ(HIWORD(hot[0].lParam), VK_TTALK);
    EXPECT_EQ(LOWORD(hot[0].lParam), 0);
    EXPECT_EQ(LOWORD(hot[1].lParam), MOD_KEYUP);

    DestroyWindow(bar);
    EXPECT_EQ(SHFindMenuBar(window_), empty);
}

}  // namespace
