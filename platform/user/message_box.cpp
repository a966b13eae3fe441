// MessageBoxW: a box the handset draws in the middle of the screen, with its title, an icon, the
// text and its buttons; modal on the calling thread, answered by a tap, the keys or WM_CLOSE.
#include <algorithm>
#include <string>
#include <vector>

#include "handset/dialogs.h"
#include "handset/gdi.h"
#include "handset/host/chrome.h"
#include "handset/text.h"
#include "handset/user.h"
#include "metrics.h"

namespace hs::user {

namespace {
// These sizes are scaled by chrome::Px wherever they are used; they are not screen pixels.
constexpr int kMargin = 12;
constexpr int kTitle = 26;
constexpr int kButtonHeight = 30;
constexpr int kIcon = 26;

struct Choice {
    int id;
    const wchar_t* text;
};

// The buttons in order from left to right. The order matters beyond drawing: the soft keys take
// the first and the last. The list is never empty, which Layout's division and the `% n` of the
// arrow keys rely on.
std::vector<Choice> ChoicesOf(UINT type) {
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL:
            return {{IDOK, L"OK"}, {IDCANCEL, L"Cancel"}};
        case MB_ABORTRETRYIGNORE:
            return {{IDABORT, L"Abort"}, {IDRETRY, L"Retry"}, {IDIGNORE, L"Ignore"}};
        case MB_YESNOCANCEL:
            return {{IDYES, L"Yes"}, {IDNO, L"No"}, {IDCANCEL, L"Cancel"}};
        case MB_YESNO:
            return {{IDYES, L"Yes"}, {IDNO, L"No"}};
        case MB_RETRYCANCEL:
            return {{IDRETRY, L"Retry"}, {IDCANCEL, L"Cancel"}};
        default:
            return {{IDOK, L"OK"}};
    }
}

// One open message box. It is a local of MessageBoxW, and the window reaches it through
// GWLP_USERDATA, so that pointer must be cleared before the function returns.
struct Box {
    std::wstring title, text;
    UINT type = 0;
    std::vector<Choice> choices;
    // Same order and count as `choices`; an index into one is used for the other.
    std::vector<RECT> buttons;  // client coordinates
    RECT textRect{}, iconRect{};
    int selected = 0;
    int pressed = -1;
    // 0 while unanswered. Setting it is what ends the message loop in MessageBoxW.
    int result = 0;
};

// Escape and WM_CLOSE: Cancel, else No, else the only button.
int Dismissal(const Box& box) {
    for (int id : {IDCANCEL, IDNO}) {
        for (const Choice& c : box.choices) {
            if (c.id == id) return id;
        }
    }
    // Abort, Retry and Ignore offer no neutral answer, so the result is 0 and each caller decides
    // what that means.
    return box.choices.size() == 1 ? box.choices[0].id : 0;
}

// Works out all rectangles from the width and returns the height the box needs. It runs before the
// window exists, so the text is measured on a memory DC.
void Layout(Box& box, int width, int* height) {
    using namespace chrome;
    HFONT font = Font(13, false);
    const bool icon = (box.type & MB_ICONMASK) != 0;
    const int textLeft = Px(kMargin) + (icon ? Px(kIcon + 10) : 0);
    RECT measure{0, 0, width - textLeft - Px(kMargin), 0};
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    // DT_CALCRECT draws nothing; it sets measure.bottom to the height of the wrapped text.
    DrawTextW(dc, box.text.c_str(), -1, &measure, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    // The font has to be out of the DC before the DC is deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    const int top = Px(kTitle) + Px(kMargin);
    // Short text beside an icon still leaves the full height of the icon above the buttons.
    const int body = std::max<int>(measure.bottom, icon ? Px(kIcon) : 0);
    box.iconRect = RECT{Px(kMargin), top, Px(kMargin) + Px(kIcon), top + Px(kIcon)};
    box.textRect = RECT{textLeft, top, width - Px(kMargin), top + body};
    const int buttonsTop = top + body + Px(kMargin + 4);
    const int n = int(box.choices.size());
    const int gap = Px(8);
    // Equal widths from what margins and gaps leave over. If Px changed nothing, width 220 with
    // three buttons would give (220 - 24 - 16) / 3 = 60, with left edges at 12, 80 and 148.
    const int buttonWidth = (width - 2 * Px(kMargin) - (n - 1) * gap) / n;
    box.buttons.clear();
    for (int i = 0; i < n; ++i) {
        const int left = Px(kMargin) + i * (buttonWidth + gap);
        box.buttons.push_back(RECT{left, buttonsTop, left + buttonWidth, buttonsTop + Px(kButtonHeight)});
    }
    *height = buttonsTop + Px(kButtonHeight) + Px(kMargin);
}

void DrawIcon(HDC hdc, const Box& box) {
    using namespace chrome;
    const UINT icon = box.type & MB_ICONMASK;
    if (!icon) return;
    // A COLORREF is 0x00BBGGRR, so blue is the high byte here and 0x004040E0 below is a red.
    COLORREF top = 0x00E8A040, bottom = 0x00B06810;  // information and question: blue
    const wchar_t* mark = L"i";
    if (icon == MB_ICONHAND) {
        top = 0x004040E0, bottom = 0x001818B0, mark = L"\u00D7";
    } else if (icon == MB_ICONEXCLAMATION) {
        top = 0x0030C8F8, bottom = 0x001090D8, mark = L"!";
    } else if (icon == MB_ICONQUESTION) {
        mark = L"?";
    }
    RoundBox(hdc, box.iconRect, (box.iconRect.right - box.iconRect.left) / 2, top, bottom, CLR_INVALID);
    Text(hdc, box.iconRect, mark, 0x00FFFFFF, Font(17, true), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void Paint(HWND hwnd, const Box& box) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (hdc) {
        using namespace chrome;
        RECT r;
        GetClientRect(hwnd, &r);
        Fill(hdc, r, colour::kMenuFace);
        Frame(hdc, r, colour::kMenuBorder);
        RECT title{r.left + 1, r.top + 1, r.right - 1, r.top + Px(kTitle)};
        FillGradient(hdc, title, colour::kBarTop, colour::kBarBottom);
        Text(hdc, RECT{title.left + Px(kMargin), title.top, title.right - Px(kMargin), title.bottom},
             box.title.c_str(), colour::kBarText, Font(13, true),
             DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
        DrawIcon(hdc, box);
        Text(hdc, box.textRect, box.text.c_str(), colour::kMenuText, Font(13, false), DT_LEFT | DT_WORDBREAK);
        for (size_t i = 0; i < box.buttons.size(); ++i) {
            const bool pressed = int(i) == box.pressed;
            const bool selected = int(i) == box.selected;
            RoundBox(hdc, box.buttons[i], Px(4), pressed ? colour::kSelectTop : colour::kButtonTop,
                     pressed ? colour::kSelectBottom : colour::kButtonBottom,
                     selected ? colour::kButtonDefault : colour::kButtonBorder);
            // The selected button gets a second frame one pixel inside its border, so the choice
            // shows when moving by keys. While pressed, its colours show it instead.
            if (selected && !pressed) {
                const RECT inner{box.buttons[i].left + 1, box.buttons[i].top + 1, box.buttons[i].right - 1,
                                 box.buttons[i].bottom - 1};
                Frame(hdc, inner, colour::kButtonDefault);
            }
            Text(hdc, box.buttons[i], box.choices[i].text, pressed ? colour::kSelectText : colour::kMenuText,
                 Font(13, true), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
    }
    // Needed even when there was no DC, since it closes what BeginPaint began.
    EndPaint(hwnd, &ps);
}

int ButtonAt(const Box& box, LPARAM lParam) {
    // The macros keep the sign: with the capture held, a pen left of or above the box gives
    // negative coordinates, which must not turn into large positive ones.
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    for (size_t i = 0; i < box.buttons.size(); ++i) {
        if (PtInRect(&box.buttons[i], pt)) return int(i);
    }
    return -1;
}

void Finish(Box& box, int id) {
    // The first answer stands; input handled before the loop notices it cannot change it.
    if (!box.result) box.result = id;
}

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* box = reinterpret_cast<Box*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // There is no box yet for messages sent during creation, and none any more once MessageBoxW
    // has cleared the pointer.
    if (!box) return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
        case WM_PAINT:
            Paint(hwnd, *box);
            return 0;
        case WM_ERASEBKGND:
            // Claims the background as erased; Paint fills the whole client area, so erasing first
            // would only flicker.
            return 1;
        case WM_LBUTTONDOWN:
            box->pressed = ButtonAt(*box, lParam);
            if (box->pressed >= 0) {
                box->selected = box->pressed;
                // With the capture the release arrives here even if the pen has left the window;
                // otherwise the button would stay drawn as pressed.
                SetCapture(hwnd);
            }
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_LBUTTONUP: {
            const int was = box->pressed;
            box->pressed = -1;
            if (GetCapture() == hwnd) ReleaseCapture();
            InvalidateRect(hwnd, nullptr, FALSE);
            // Counts only when pen down and pen up hit the same button, so sliding off cancels the
            // tap.
            if (was >= 0 && ButtonAt(*box, lParam) == was) Finish(*box, box->choices[size_t(was)].id);
            return 0;
        }
        case WM_KEYDOWN: {
            const int n = int(box->choices.size());
            switch (wParam) {
                case VK_LEFT:
                case VK_UP:
                    // Adding n - 1 steps back without going negative: of three buttons, 0 becomes
                    // (0 + 2) % 3 = 2, the last.
                    box->selected = (box->selected + n - 1) % n;
                    break;
                case VK_RIGHT:
                case VK_DOWN:
                case VK_TAB:
                    box->selected = (box->selected + 1) % n;
                    break;
                case VK_RETURN:
                case VK_SPACE:
                    Finish(*box, box->choices[size_t(box->selected)].id);
                    break;
                case VK_ESCAPE:
                    // Does nothing for Abort, Retry and Ignore, where Escape has no clear meaning.
                    if (int id = Dismissal(*box)) Finish(*box, id);
                    break;
                case VK_TSOFT1:
                    Finish(*box, box->choices.front().id);
                    break;
                case VK_TSOFT2:
                    Finish(*box, box->choices.back().id);
                    break;
                default:
                    break;
            }
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        }
        case WM_CLOSE: {
            const int id = Dismissal(*box);
            // Closing must always give an answer, so without a dismissal the first button is
            // taken, for example Abort. DefWindowProcW is not called, as it would destroy the
            // window here; MessageBoxW does that.
            Finish(*box, id ? id : box->choices.front().id);
            return 0;
        }
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

// Initialising this registers the window class before any box is created; the value itself is not
// needed.
[[maybe_unused]] const ATOM g_class = chrome::RegisterOwnClass(MESSAGEBOX_CLASS, Proc);
}  // namespace

}  // namespace hs::user

using namespace hs::user;

extern "C" int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
    Box box;
    box.title = lpCaption ? lpCaption : L"Error";
    box.text = lpText ? lpText : L"";
    box.type = uType;
    box.choices = ChoicesOf(uType);
    // MB_DEFBUTTON2 is 0x100 and gives index 1. The limit handles a default beyond the last
    // button: MB_DEFBUTTON3 with two buttons selects index 1.
    box.selected = std::min<int>(int((uType & MB_DEFMASK) >> 8), int(box.choices.size()) - 1);
    const RECT screen = hs::user::ScreenRect();
    const int width = (screen.right - screen.left) - 2 * hs::chrome::Px(10);
    int height = 0;
    Layout(box, width, &height);
    height = std::min<int>(height, screen.bottom - screen.top);
    // A child window may be passed in, but the box must block the whole top-level window, so the
    // owner is found by climbing out of the children.
    HWND owner = hWnd;
    while (owner && (GetWindowLongW(owner, GWL_STYLE) & WS_CHILD)) owner = GetParent(owner);
    // True only if this call disables the owner. One that was already disabled, perhaps by another
    // dialog, must stay so afterwards.
    const bool disabled = owner && IsWindowEnabled(owner);
    if (disabled) EnableWindow(owner, FALSE);
    HWND window = CreateWindowExW(WS_EX_TOPMOST, MESSAGEBOX_CLASS, box.title.c_str(), WS_POPUP,
                                  screen.left + hs::chrome::Px(10),
                                  screen.top + (screen.bottom - screen.top - height) / 2, width, height,
                                  owner, nullptr, nullptr, nullptr);
    if (!window) {
        if (disabled) EnableWindow(owner, TRUE);
        return 0;
    }
    // Set before the window is shown, so that its first paint finds the box.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&box));
    ShowWindow(window, SW_SHOW);
    SetFocus(window);
    bool quit = false;
    int quitCode = 0;
    // IsWindow ends the wait if the window is destroyed some other way, for example along with its
    // owner.
    while (!box.result && IsWindow(window)) {
        MSG msg;
        // No window filter: the thread's other windows go on getting their messages while the box
        // is open. The result is 0 for WM_QUIT and -1 for an error, and both end the loop.
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) {
            quit = got == 0;
            quitCode = int(msg.wParam);
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // Before the box is destroyed: while the owner is disabled the system would pass activation to
    // some other window.
    if (disabled) EnableWindow(owner, TRUE);
    if (owner && GetActiveWindow() == window) SetActiveWindow(owner);
    if (IsWindow(window)) {
        // `box` is about to go out of scope, so messages sent during destruction must not reach
        // it.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
    }
    // This loop took the WM_QUIT meant for the caller's own loop, so it is posted again with the
    // same code.
    if (quit) PostQuitMessage(quitCode);
    // Without an answer, after a quit or a lost window, the result is as for Escape: No for a
    // Yes/No box, 0 for Abort, Retry and Ignore.
    return box.result ? box.result : Dismissal(box);
}
