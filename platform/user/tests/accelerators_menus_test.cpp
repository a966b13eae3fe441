// Menus (building, changing, resources), pop-up menus driven by taps and keys, and accelerator
// tables.
#include <vector>

#include "dialogs_test_ids.h"
#include "handset/host/chrome.h"
#include "handset/host/user.h"
#include "user_test_support.h"

namespace {
using namespace user_test;

// A full press and release, so that no key stays down for the next step.
void Key(UINT vk) {
    hs::user::InjectKey(vk, true);
    hs::user::InjectKey(vk, false);
}

std::wstring TextOf(HMENU menu, UINT position) {
    wchar_t text[64];
    GetMenuStringW(menu, position, text, 64, MF_BYPOSITION);
    return text;
}

TEST(Menus, BuildingAndChangingAMenu) {
    HMENU menu = CreatePopupMenu();
    HMENU sub = CreatePopupMenu();
    ASSERT_TRUE(AppendMenuW(menu, MF_STRING, 11, L"One"));
    ASSERT_TRUE(AppendMenuW(menu, MF_SEPARATOR, 0, nullptr));
    ASSERT_TRUE(AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), L"More"));
    ASSERT_TRUE(AppendMenuW(sub, MF_STRING, 31, L"Deep"));
    ASSERT_TRUE(InsertMenuW(menu, 0, MF_BYPOSITION | MF_STRING, 10, L"Zero"));
    // By command, the new item goes in front of the one with that command, not at index 11. The
    // order is now 10, 12, 11, the separator and the pop-up.
    ASSERT_TRUE(InsertMenuW(menu, 11, MF_BYCOMMAND | MF_STRING, 12, L"Before one"));
    EXPECT_EQ(GetMenuItemCount(menu), 5);
    EXPECT_EQ(TextOf(menu, 0), L"Zero");
    EXPECT_EQ(TextOf(menu, 1), L"Before one");
    EXPECT_EQ(GetMenuItemID(menu, 2), 11u);
    EXPECT_EQ(GetMenuItemID(menu, 4), UINT(-1));  // a pop-up item has no command
    EXPECT_EQ(GetSubMenu(menu, 4), sub);

    // Commands are found in sub-menus too.
    EXPECT_EQ(CheckMenuItem(menu, 31, MF_BYCOMMAND | MF_CHECKED), DWORD(MF_UNCHECKED));
    // The return value is the state before the call, so this one reports the check mark that the
    // line above it set.
    EXPECT_EQ(CheckMenuItem(menu, 31, MF_BYCOMMAND | MF_UNCHECKED), DWORD(MF_CHECKED));
    EXPECT_EQ(CheckMenuItem(menu, 99, MF_BYCOMMAND | MF_CHECKED), DWORD(-1));
    // Also the earlier state: FALSE says that the item was enabled until now.
    EXPECT_EQ(EnableMenuItem(menu, 10, MF_BYCOMMAND | MF_GRAYED), FALSE);
    EXPECT_TRUE(GetMenuState(menu, 10, MF_BYCOMMAND) & MF_GRAYED);
    // Marks 11 and clears the rest of the group from 10 to 12, which the two state checks below
    // confirm.
    EXPECT_TRUE(CheckMenuRadioItem(menu, 10, 12, 11, MF_BYCOMMAND));
    EXPECT_TRUE(GetMenuState(menu, 11, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_FALSE(GetMenuState(menu, 12, MF_BYCOMMAND) & MF_CHECKED);

    // RemoveMenu keeps the sub-menu for its caller, DeleteMenu destroys it.
    ASSERT_TRUE(RemoveMenu(menu, 4, MF_BYPOSITION));
    EXPECT_TRUE(IsMenu(sub));
    // The removed sub-menu is attached again, at index 4 as before, so that DeleteMenu has one to
    // destroy.
    ASSERT_TRUE(AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), L"More"));
    ASSERT_TRUE(DeleteMenu(menu, 4, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(sub));
    EXPECT_FALSE(DeleteMenu(menu, 77, MF_BYCOMMAND));

    EXPECT_TRUE(DestroyMenu(menu));
    // Once destroyed, the handle must be refused everywhere, a second DestroyMenu included.
    EXPECT_FALSE(IsMenu(menu));
    EXPECT_FALSE(AppendMenuW(menu, MF_STRING, 1, L"x"));
    EXPECT_FALSE(DestroyMenu(menu));
}

TEST(Menus, MenuResourcesLoadWithTheirPopUpsSeparatorsAndStates) {
    HMENU menu = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCE(IDM_MAIN));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(GetMenuItemCount(menu), 2);
    EXPECT_EQ(TextOf(menu, 0), L"&File");
    EXPECT_EQ(TextOf(menu, 1), L"&Quit");
    EXPECT_EQ(GetMenuItemID(menu, 1), UINT(IDM_QUIT));
    HMENU file = GetSubMenu(menu, 0);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(GetMenuItemCount(file), 3);
    EXPECT_EQ(GetMenuItemID(file, 0), UINT(IDM_OPEN));
    EXPECT_TRUE(GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR);
    // Looked up by command, while the separator above has to be found by position. The item must
    // carry both states at once.
    const UINT save = GetMenuState(file, IDM_SAVE, MF_BYCOMMAND);
    EXPECT_TRUE(save & MF_CHECKED);
    EXPECT_TRUE(save & MF_GRAYED);
    EXPECT_EQ(LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCE(999)), nullptr);
    DestroyMenu(menu);
}

// Gives the tests an owner window and a four-entry menu: a choosable item, a separator, a greyed
// item and another choosable one. The taps and key presses below count on that order.
class PopUp : public ::testing::Test {
protected:
    void SetUp() override {
        owner_ = MakeWindow(WS_POPUP | WS_VISIBLE, 0, 26, 240, 294);
        Drain();
        menu_ = CreatePopupMenu();
        AppendMenuW(menu_, MF_STRING, 1, L"First");
        AppendMenuW(menu_, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu_, MF_STRING | MF_GRAYED, 2, L"Greyed");
        AppendMenuW(menu_, MF_STRING, 3, L"Third");
    }
    void TearDown() override {
        DestroyMenu(menu_);
        // The handler outlives the test body, and some handlers capture the test's locals by
        // reference, so it must be cleared here.
        OnMessage() = nullptr;
    }
    // What the owner hears when the menu is up.
    void WhenUp(std::function<void()> act) {
        // TrackPopupMenuEx does not return until the menu closes, so input has to come from inside
        // its loop. The owner's WM_ENTERMENULOOP is the moment to inject it.
        OnMessage() = [act](HWND, UINT msg, WPARAM, LPARAM, LRESULT*) {
            if (msg == WM_ENTERMENULOOP) act();
            return false;
        };
    }
    static void TapAt(int x, int y) {
        hs::user::InjectPointer(hs::user::PointerAction::Down, x, y);
        hs::user::InjectPointer(hs::user::PointerAction::Up, x, y);
    }
    HWND owner_ = nullptr;
    HMENU menu_ = nullptr;
};

TEST_F(PopUp, KeysMovePastSeparatorsAndReturnChooses) {
    WhenUp([] {
        Key(VK_DOWN);  // First
        Key(VK_DOWN);  // Greyed: selectable, not choosable
        Key(VK_DOWN);  // Third
        Key(VK_RETURN);
    });
    // Three presses of Down reach the third choosable row because the separator is stepped over;
    // counting it would have stopped on the greyed item. With TPM_RETURNCMD the command comes back
    // as the return value.
    EXPECT_EQ(TrackPopupMenuEx(menu_, TPM_RETURNCMD, 20, 60, owner_, nullptr), 3);
    // Counted before the second menu opens, which would add messages of its own.
    EXPECT_EQ(Received(owner_, WM_INITMENUPOPUP).size(), 1u);
    EXPECT_EQ(Received(owner_, WM_EXITMENULOOP).size(), 1u);

    WhenUp([] { Key(VK_ESCAPE); });
    // Escape closes the menu with no choice, which is returned as 0.
    EXPECT_EQ(TrackPopupMenuEx(menu_, TPM_RETURNCMD, 20, 60, owner_, nullptr), 0);
}

TEST_F(PopUp, ATapChoosesAndPostsTheCommandATapOutsideCancels) {
    const int row = hs::chrome::Px(24), x = 20, y = 60;
    // The middle of the first row, one pixel being allowed for the menu's top edge. If Px leaves
    // sizes unchanged, that is 60 + 1 + 12 = 73.
    WhenUp([&] { TapAt(x + 10, y + 1 + row / 2); });
    // Without TPM_RETURNCMD the return value only tells success. The command is posted to the
    // owner, so messages must be pumped before it can be seen.
    EXPECT_TRUE(TrackPopupMenuEx(menu_, 0, x, y, owner_, nullptr));
    ASSERT_TRUE(PumpUntil([&] { return !Received(owner_, WM_COMMAND).empty(); }));
    EXPECT_EQ(LOWORD(Received(owner_, WM_COMMAND)[0].wParam), 1);

    WhenUp([&] {
        // Past the first row and the separator to the middle of the third entry: 60 + 1 + 24 + 9 +
        // 12 = 106 if Px leaves sizes unchanged.
        TapAt(x + 10, y + 1 + row + hs::chrome::Px(9) + row / 2);  // the greyed item: nothing
        TapAt(230, 300);                                           // outside: cancelled
    });
    // A result of 0 and not 2 shows that the tap on the greyed item chose nothing.
    EXPECT_EQ(TrackPopupMenuEx(menu_, TPM_RETURNCMD, x, y, owner_, nullptr), 0);
    // The menu's windows are gone and the pointer is free again.
    EXPECT_EQ(GetCapture(), nullptr);
    // This point lay within the menu, so finding the owner there shows that no menu window is
    // left.
    EXPECT_EQ(WindowFromPoint(POINT{x + 10, y + 5}), owner_);
}

TEST(Accelerators, KeysAndCharactersOfTheTableBecomeCommands) {
    HWND window = MakeWindow(WS_POPUP | WS_VISIBLE, 0, 26, 100, 100);
    HACCEL table = LoadAcceleratorsW(GetModuleHandleW(nullptr), MAKEINTRESOURCE(IDA_MAIN));
    ASSERT_NE(table, nullptr);
    // One message offered to the table, with the state of the Control key at that time and the
    // command it should give.
    struct Case {
        UINT message;
        WPARAM key;
        bool control;
        WORD command;  // 0: not translated
    };
    const Case cases[] = {
        {WM_CHAR, 0x13, false, IDM_SAVE},                                  // "^S"
        {WM_CHAR, L'q', false, IDM_QUIT},                                  // "q"
        {WM_CHAR, L'Q', false, 0},                                         // characters match exactly
        {WM_KEYDOWN, VK_F5, true, IDM_OPEN},                               // VK_F5 with CONTROL
        {WM_KEYDOWN, VK_F5, false, 0},                                     // without it
        {WM_KEYUP, VK_F5, true, 0},          {WM_KEYDOWN, 'Q', false, 0},  // a key is not a character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Sets Control for this case, then empties the queue and the log, so that commands from
        // the case before are not counted.
        hs::user::InjectKey(VK_CONTROL, c.control);
        Drain();
        Log().clear();
        MSG msg{window, c.message, c.key, 0, 0, {}};
        EXPECT_EQ(TranslateAcceleratorW(window, table, &msg), c.command ? 1 : 0);
        // Read without pumping: TranslateAcceleratorW sends the command and does not post it, so
        // it has arrived by the time the call returns.
        auto commands = Received(window, WM_COMMAND);
        ASSERT_EQ(commands.size(), c.command ? 1u : 0u);
        if (c.command) {
            // The 1 in the high word tells the window that the command came from an accelerator; a
            // menu choice has 0 there.
            EXPECT_EQ(commands[0].wParam, WPARAM(MAKEWPARAM(c.command, 1)));
        }
    }
    // Lets go of Control, which would otherwise stay down for the checks below and for later
    // tests.
    hs::user::InjectKey(VK_CONTROL, false);
    MSG msg{window, WM_CHAR, L'q', 0, 0, {}};
    EXPECT_EQ(TranslateAcceleratorW(window, nullptr, &msg), 0);  // no table: nothing
    EXPECT_EQ(LoadAcceleratorsW(GetModuleHandleW(nullptr), MAKEINTRESOURCE(2)), nullptr);
    EXPECT_TRUE(DestroyAcceleratorTable(table));
    // The table translated this same character in the loop above, so the 0 here comes from its
    // having been destroyed.
    EXPECT_EQ(TranslateAcceleratorW(window, table, &msg), 0);
}

}  // namespace
