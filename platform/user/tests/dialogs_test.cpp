// Dialogs: templates in memory and from resources, the modal loop and its owner, nesting, the
// dialog manager's keys and default processing, and the calls on items.
#include <cstring>
#include <functional>
#include <vector>

#include "dialogs_test_ids.h"
#include "handset/host/done_button.h"
#include "handset/host/user.h"
#include "user_test_support.h"

namespace {
using namespace user_test;

// The empty built-in template: the 18-byte header, then no menu, the default class and no title.
struct BuiltIn {
    // The address of this member is what the tests pass as the template, so the words after it
    // must follow in memory with nothing between them. All members are made of 16-bit-aligned
    // parts: the header ends at byte 18 and the three words sit at 18, 20 and 22.
    DLGTEMPLATE header;
    WORD menu, cls, title;
};
// Padded to a multiple of four, the header would be 20 bytes long and the menu word would be read
// from the padding.
static_assert(sizeof(DLGTEMPLATE) == 18);

// Value-initialisation does most of the work: the item count, the position and the three trailing
// words all stay zero. The 100 by 100 size is in dialog units, so a test has to convert it before
// comparing it with pixels.
BuiltIn EmptyTemplate(DWORD style, DWORD exStyle) {
    BuiltIn t{};
    t.header.style = style;
    t.header.dwExtendedStyle = exStyle;
    t.header.cx = 100;
    t.header.cy = 100;
    return t;
}

// One received message. TestProc and FieldProc both write these, so dialog messages and field keys
// lie in one list in order of arrival.
struct DlgSeen {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// The tests do not empty this list, so whoever reads it must pick entries by window handle. The
// handles are used as plain keys and still match after the window is destroyed.
std::vector<DlgSeen> g_seen;
// The running test's answer to dialog messages. Its lambda captures the test's locals by
// reference, so it must be emptied before those locals go out of scope.
std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)> g_handler;

// The message is recorded before the handler runs, because a handler may open another dialog and
// stay inside it for a long time. With no handler the answer is 0, which leaves the message to the
// dialog manager's default processing.
INT_PTR CALLBACK TestProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    g_seen.push_back(DlgSeen{hwnd, msg, wParam, lParam});
    return g_handler ? g_handler(hwnd, msg, wParam, lParam) : 0;
}

std::vector<DlgSeen> Commands(HWND hwnd) {
    std::vector<DlgSeen> out;
    for (const DlgSeen& s : g_seen) {
        if (s.hwnd == hwnd && s.message == WM_COMMAND) out.push_back(s);
    }
    return out;
}

// Adding half the divisor before dividing rounds to the nearest whole pixel: 5 * 6 / 4 is 7.5, and
// (30 + 2) / 4 gives 8. This holds for values that are not negative, which is what the tests pass.
int MulDivForTest(int a, int b, int c) {
    return (a * b + c / 2) / c;
}

// Nothing is drained here, so the key waits for whichever modal loop reads input next. That lets a
// handler press a key before its dialog's loop has begun.
void Key(UINT vk) {
    hs::user::InjectKey(vk, true);
    hs::user::InjectKey(vk, false);
}

// Pointer input takes screen coordinates, so the centre comes from the window rectangle: edges at
// 10 and 60 give x = 35. The window must already be where the tap is meant to land.
void Tap(HWND hwnd) {
    RECT r;
    GetWindowRect(hwnd, &r);
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    hs::user::InjectPointer(hs::user::PointerAction::Down, x, y);
    hs::user::InjectPointer(hs::user::PointerAction::Up, x, y);
}

// A control that asks for every key, and records them.
LRESULT CALLBACK FieldProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // With this answer the dialog manager hands Return to the control instead of turning it into
    // the default button's command.
    if (msg == WM_GETDLGCODE) return DLGC_WANTALLKEYS;
    if (msg == WM_KEYDOWN) g_seen.push_back(DlgSeen{hwnd, msg, wParam, lParam});
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}
// The field, and a stand-in "STATIC" where the controls module has none in this build.
void RegisterField() {
    // Several tests call this, and the result is not checked: registering a name that already
    // exists fails and leaves the first class in place.
    WNDCLASSW wc{};
    wc.lpfnWndProc = FieldProc;
    wc.lpszClassName = L"TestField";
    RegisterClassW(&wc);
    WNDCLASSW existing;
    if (!GetClassInfoW(nullptr, L"STATIC", &existing)) {
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = L"STATIC";
        RegisterClassW(&wc);
    }
}

TEST(Dialogs, TheBuiltInTemplateRunsModalWithItsOwnerDisabledAndReturnEndsItWithIdok) {
    HWND owner = MakeWindow(WS_POPUP | WS_VISIBLE, 0, 26, 240, 294);
    Drain();
    BuiltIn t = EmptyTemplate(WS_POPUP | WS_CAPTION, WS_EX_CAPTIONOKBTN);
    HWND dialog = nullptr;
    bool ownerDisabled = false;
    RECT size{};
    g_handler = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> INT_PTR {
        if (msg == WM_INITDIALOG) {
            dialog = hwnd;
            EXPECT_EQ(lParam, 0x77);
            GetClientRect(hwnd, &size);
            // Return is pressed before the modal loop starts and is read once it runs. The
            // template has no items and so no default button, in which case the dialog manager
            // sends IDOK with no control handle; hence the zero lParam checked below.
            Key(VK_RETURN);
            return TRUE;
        }
        // The owner has to be disabled by the time the dialog becomes active. Deactivation is left
        // out because the owner is enabled again while the dialog closes, which would overwrite
        // the answer.
        if (msg == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE) ownerDisabled = !IsWindowEnabled(owner);
        if (msg == WM_COMMAND) {
            EndDialog(hwnd, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    };
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &t.header, owner, TestProc, 0x77), IDOK);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_FALSE(IsWindow(dialog));
    // 100 by 100 dialog units at the base units of this screen.
    const LONG units = GetDialogBaseUnits();
    // A horizontal dialog unit is a quarter of the base width, a vertical one an eighth of the
    // base height. With a base width of 6, 100 units would be (600 + 2) / 4 = 150 pixels.
    EXPECT_EQ(size.right, MulDivForTest(100, LOWORD(units), 4));
    EXPECT_EQ(size.bottom, MulDivForTest(100, HIWORD(units), 8));
    auto commands = Commands(dialog);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(LOWORD(commands[0].wParam), IDOK);
    EXPECT_EQ(commands[0].lParam, 0);
    EXPECT_EQ(GetActiveWindow(), owner);
    g_handler = nullptr;
}

TEST(Dialogs, ModalLoopsNestAndEachEndsWithItsOwnDialog) {
    HWND owner = MakeWindow(WS_POPUP | WS_VISIBLE, 0, 26, 240, 294);
    Drain();
    BuiltIn t = EmptyTemplate(WS_POPUP, 0);
    HWND outer = nullptr, inner = nullptr;
    INT_PTR innerResult = 0;
    bool outerDisabledMeanwhile = false;
    g_handler = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM) -> INT_PTR {
        // Both dialogs share one handler, and the first WM_INITDIALOG is told from the second by
        // outer still being null.
        if (msg == WM_INITDIALOG && !outer) {
            outer = hwnd;
            PostMessageW(hwnd, WM_APP, 0, 0);  // opens the inner dialog once the outer loop runs
            return TRUE;
        }
        if (msg == WM_INITDIALOG) {
            inner = hwnd;
            outerDisabledMeanwhile = !IsWindowEnabled(outer);
            Key(VK_ESCAPE);
            return TRUE;
        }
        if (msg == WM_APP && hwnd == outer) {
            // This call blocks inside the outer dialog's message, so the same handler is entered
            // again for the inner one. It returns after the inner EndDialog, and the outer dialog
            // must be enabled by then.
            innerResult = DialogBoxIndirectParamW(nullptr, &t.header, outer, TestProc, 0);
            EXPECT_TRUE(IsWindowEnabled(outer));
            // Return is pressed after the inner dialog has gone, so it can reach nothing but the
            // outer one.
            Key(VK_RETURN);
            return TRUE;
        }
        if (msg == WM_COMMAND) {
            // Different offsets show which loop returned which value: Escape gives the inner
            // dialog 50 + 2 = 52, Return gives the outer 60 + 1 = 61.
            EndDialog(hwnd, hwnd == inner ? 50 + LOWORD(wParam) : 60 + LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    };
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &t.header, owner, TestProc, 0), 60 + IDOK);
    EXPECT_EQ(innerResult, 50 + IDCANCEL);
    EXPECT_TRUE(outerDisabledMeanwhile);
    EXPECT_TRUE(IsWindowEnabled(owner));
    g_handler = nullptr;
}

// A single-instance program runs its dialog inside its hidden window's WM_CREATE and answers -1:
// a second start finds that window meanwhile and reaches the dialog through it.
TEST(Dialogs, AModalLoopInsideWmCreateIsFoundThroughItsWindowAndEndsOnQuit) {
    BuiltIn t = EmptyTemplate(WS_POPUP | WS_VISIBLE, 0);
    HWND main = nullptr, found = nullptr, popup = nullptr, dialog = nullptr;
    g_handler = [&](HWND hwnd, UINT msg, WPARAM, LPARAM) -> INT_PTR {
        if (msg == WM_INITDIALOG) {
            dialog = hwnd;
            PostMessageW(hwnd, WM_APP, 0, 0);  // once the dialog is up
        } else if (msg == WM_APP) {
            // The dialog is owned by the window still being created, so asking that window for its
            // last active popup must lead to the dialog.
            popup = GetLastActivePopup(found);
            // No EndDialog is called in this test: the quit message alone has to end the modal
            // loop.
            PostQuitMessage(7);
        }
        return msg == WM_INITDIALOG || msg == WM_APP;
    };
    OnMessage() = [&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT* answer) {
        if (msg != WM_CREATE) return false;
        // The handle is saved here because CreateWindowExW will return null, leaving the test no
        // other way to learn it.
        main = hwnd;
        found = FindWindowW(kTestClass, L"Single");
        EXPECT_EQ(GetLastActivePopup(hwnd), hwnd);  // nothing owned yet
        // WM_CREATE does not return until the dialog's loop has ended. The answer of -1 that
        // follows makes window creation fail and destroys the window.
        DialogBoxIndirectParamW(nullptr, &t.header, hwnd, TestProc, 0);
        *answer = -1;
        return true;
    };
    RegisterTestClass();
    EXPECT_EQ(
        CreateWindowExW(0, kTestClass, L"Single", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    OnMessage() = nullptr;
    g_handler = nullptr;
    EXPECT_EQ(found, main);
    EXPECT_EQ(popup, dialog);
    EXPECT_FALSE(IsWindow(main));
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(FindWindowW(kTestClass, L"Single"), nullptr);
    // The quit is still queued for the program's own loop.
    MSG msg;
    // The modal loop has to put the quit back after ending on it, with its exit code 7 intact;
    // otherwise the program's outer loop would never stop.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(WM_QUIT));
    EXPECT_EQ(msg.wParam, WPARAM(7));
    EXPECT_EQ(GetLastActivePopup(reinterpret_cast<HWND>(0x12341)), nullptr);
}

TEST(Dialogs, DefaultProcessingAndAFieldThatWantsAllKeys) {
    RegisterField();
    HWND dialog = nullptr;
    HWND field = nullptr;
    int step = 0;
    g_handler = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM) -> INT_PTR {
        if (msg == WM_INITDIALOG) {
            dialog = hwnd;
            field = GetDlgItem(hwnd, IDC_FIELD);
            // The focus is set after WM_INITDIALOG returns TRUE, so the check on it waits for a
            // posted message.
            PostMessageW(hwnd, WM_APP, 0, 0);
            return TRUE;
        }
        if (msg == WM_APP) {
            // The field has the focus (the first tab stop): Return is its own.
            EXPECT_EQ(GetFocus(), field);
            Key(VK_RETURN);
            PostMessageW(hwnd, WM_APP + 1, 0, 0);
            return TRUE;
        }
        if (msg == WM_APP + 1) {
            // Then WM_CLOSE, which the procedure leaves to the default: it becomes IDCANCEL.
            ++step;
            PostMessageW(hwnd, WM_CLOSE, 0, 0);
            return TRUE;
        }
        // IDOK does not end the dialog. If Return were wrongly turned into a command, the run
        // would still reach WM_CLOSE and the check on the recorded commands would catch it.
        if (msg == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
            EndDialog(hwnd, 9);
            return TRUE;
        }
        return FALSE;
    };
    EXPECT_EQ(DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCE(IDD_FORM), nullptr, TestProc, 0), 9);
    EXPECT_EQ(step, 1);
    bool fieldGotReturn = false;
    for (const DlgSeen& s : g_seen) {
        if (s.hwnd == field && s.message == WM_KEYDOWN && s.wParam == VK_RETURN) fieldGotReturn = true;
    }
    EXPECT_TRUE(fieldGotReturn);
    for (const DlgSeen& c : Commands(dialog)) EXPECT_NE(LOWORD(c.wParam), IDOK);
    g_handler = nullptr;
}

TEST(Dialogs, ResourceTemplatesMakeTheirItemsInDialogUnits) {
    RegisterField();
    const HINSTANCE module = GetModuleHandleW(nullptr);
    // No handler is installed in this test, so TestProc answers 0 to everything. The call returns
    // at once without a loop, and the test must destroy the dialog itself.
    HWND dialog = CreateDialogParamW(module, MAKEINTRESOURCE(IDD_FORM), nullptr, TestProc, 0);
    ASSERT_NE(dialog, nullptr);
    wchar_t text[32];
    GetWindowTextW(dialog, text, 32);
    EXPECT_STREQ(text, L"Form");
    const LONG units = GetDialogBaseUnits();
    auto px = [&](int x) { return MulDivForTest(x, LOWORD(units), 4); };
    auto py = [&](int y) { return MulDivForTest(y, HIWORD(units), 8); };
    // Positions and sizes are in dialog units relative to the dialog's client area, and pass
    // through px and py before the comparison.
    struct Case {
        int id;
        const wchar_t* cls;
        const wchar_t* text;
        int x, y, cx, cy;
        bool tabStop;
    };
    const Case cases[] = {
        {IDC_FIELD, L"TestField", L"", 4, 16, 100, 12, true},
        {IDC_GO, L"BUTTON", L"Go", 4, 40, 50, 14, false},
        {IDOK, L"BUTTON", L"OK", 60, 40, 50, 14, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        HWND item = GetDlgItem(dialog, c.id);
        ASSERT_NE(item, nullptr);
        GetClassNameW(item, text, 32);
        EXPECT_STREQ(text, c.cls);
        GetWindowTextW(item, text, 32);
        EXPECT_STREQ(text, c.text);
        RECT r;
        GetWindowRect(item, &r);
        POINT origin{0, 0};
        // The item's rectangle is in screen coordinates. Subtracting the screen position of the
        // client origin removes the dialog's own place and its title bar.
        ClientToScreen(dialog, &origin);
        EXPECT_EQ(r.left - origin.x, px(c.x));
        EXPECT_EQ(r.top - origin.y, py(c.y));
        EXPECT_EQ(r.right - r.left, px(c.cx));
        EXPECT_EQ(r.bottom - r.top, py(c.cy));
        EXPECT_EQ((GetWindowLongW(item, GWL_STYLE) & WS_TABSTOP) != 0, c.tabStop);
    }
    // Not shown without WS_VISIBLE: a modeless dialog shows when its program says.
    EXPECT_FALSE(IsWindowVisible(dialog));

    // Item calls.
    EXPECT_TRUE(SetDlgItemInt(dialog, IDC_FIELD, UINT(-42), TRUE));
    // The number goes through the item's text: -42 is stored as characters, reads back as signed,
    // and fails as unsigned.
    BOOL ok = FALSE;
    EXPECT_EQ(int(GetDlgItemInt(dialog, IDC_FIELD, &ok, TRUE)), -42);
    EXPECT_TRUE(ok);
    GetDlgItemInt(dialog, IDC_FIELD, &ok, FALSE);
    EXPECT_FALSE(ok);  // a sign is no unsigned number
    SetDlgItemTextW(dialog, IDC_FIELD, L"12x");
    GetDlgItemInt(dialog, IDC_FIELD, &ok, FALSE);
    EXPECT_FALSE(ok);
    EXPECT_EQ(GetDlgItemTextW(dialog, IDC_FIELD, text, 32), 3u);
    EXPECT_STREQ(text, L"12x");
    EXPECT_EQ(GetDlgItemTextW(dialog, 4242, text, 32), 0u);

    // The extended form: a check box with its help id, centred, with the done button.
    HWND extended = CreateDialogParamW(module, MAKEINTRESOURCE(IDD_EXTENDED), nullptr, TestProc, 0);
    ASSERT_NE(extended, nullptr);
    HWND check = GetDlgItem(extended, IDC_GO);
    ASSERT_NE(check, nullptr);
    // The button kind is a value in the low style bits, so it is masked out and compared whole,
    // not tested as a flag.
    EXPECT_EQ(GetWindowLongW(check, GWL_STYLE) & BS_TYPEMASK, BS_AUTOCHECKBOX);
    EXPECT_NE(hs::user::DoneButtonOf(extended), nullptr);
    EXPECT_TRUE(CheckDlgButton(extended, IDC_GO, BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(extended, IDC_GO), UINT(BST_CHECKED));

    // A control of no known class: no dialog.
    EXPECT_EQ(CreateDialogParamW(module, MAKEINTRESOURCE(IDD_BROKEN), nullptr, TestProc, 0), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CANNOT_FIND_WND_CLASS));
    // The ids header defines no dialog 999. Failure to create a modal dialog is reported as -1.
    EXPECT_EQ(DialogBoxParamW(module, MAKEINTRESOURCE(999), nullptr, TestProc, 0), -1);
    DestroyWindow(dialog);
    DestroyWindow(extended);
}

TEST(Dialogs, TapsOnAButtonAndOnTheDoneButtonReachTheDialog) {
    RegisterField();
    HWND dialog = nullptr;
    std::vector<WORD> commands;
    g_handler = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM) -> INT_PTR {
        if (msg == WM_INITDIALOG) {
            dialog = hwnd;
            // The tap waits for a posted message because the dialog must be on the screen before a
            // pointer can hit its button.
            PostMessageW(hwnd, WM_APP, 0, 0);
            return TRUE;
        }
        if (msg == WM_APP) {
            Tap(GetDlgItem(hwnd, IDC_GO));
            return TRUE;
        }
        if (msg == WM_COMMAND) {
            commands.push_back(LOWORD(wParam));
            if (LOWORD(wParam) == IDC_GO) {
                // The done button is set to cancel before its window is looked up and tapped. That
                // second tap arrives as IDCANCEL, takes the other branch and ends the dialog.
                hs::user::SetDoneButton(hwnd, hs::user::DoneButton::Cancel);
                Tap(hs::user::DoneButtonOf(hwnd));
            } else {
                EndDialog(hwnd, LOWORD(wParam));
            }
            return TRUE;
        }
        return FALSE;
    };
    EXPECT_EQ(DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCE(IDD_FORM), nullptr, TestProc, 0),
              IDCANCEL);
    // The order proves that the tap on the button came first and that each tap gave a single
    // command.
    EXPECT_EQ(commands, (std::vector<WORD>{IDC_GO, IDCANCEL}));
    g_handler = nullptr;
}

}  // namespace
