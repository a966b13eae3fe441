// The "BUTTON" class: push buttons (the default one outlined), check boxes and radio buttons,
// drawn by the handset, clicked by a tap or by the space key.
#include "handset/dialogs.h"
#include "handset/gdi.h"
#include "handset/host/chrome.h"
#include "handset/text.h"
#include "handset/user.h"

namespace hs::user {

namespace {
// Byte offsets into the 16 extra bytes the class is registered with: one LONG_PTR for the state,
// then one for the font. Another field needs a larger count in the registration below.
constexpr int kStateWord = 0;  // BST_* bits
constexpr int kFontWord = 8;

// The button type is a number in the low style bits, not a set of flags, so it is masked out and
// compared whole.
UINT TypeOf(HWND hwnd) {
    return UINT(GetWindowLongW(hwnd, GWL_STYLE) & BS_TYPEMASK);
}
bool IsCheck(UINT type) {
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}
bool IsRadio(UINT type) {
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}
LONG_PTR State(HWND hwnd) {
    return GetWindowLongPtrW(hwnd, kStateWord);
}
// Every change of the state word goes through here. An unchanged value returns early, so mouse
// moves and key repeats that alter nothing cause no repaint.
void SetState(HWND hwnd, LONG_PTR state) {
    if (State(hwnd) == state) return;
    SetWindowLongPtrW(hwnd, kStateWord, state);
    InvalidateRect(hwnd, nullptr, TRUE);
}
// The font word stays null until WM_SETFONT stores a handle; until then the shared 13-unit font
// serves.
HFONT FontOf(HWND hwnd) {
    HFONT font = reinterpret_cast<HFONT>(GetWindowLongPtrW(hwnd, kFontWord));
    return font ? font : chrome::Font(13, false);
}

// Draws the whole client area, ground included, because WM_ERASEBKGND only claims to have erased
// it. Everything shown comes from the style, the state word and the window text, so a change to
// one of these has to invalidate the window.
void Paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (!hdc) {
        EndPaint(hwnd, &ps);
        return;
    }
    using namespace chrome;
    RECT r;
    GetClientRect(hwnd, &r);
    // Longer captions are cut to 255 characters plus the zero.
    wchar_t text[256];
    GetWindowTextW(hwnd, text, 256);
    const LONG style = LONG(GetWindowLongW(hwnd, GWL_STYLE));
    const UINT type = UINT(style & BS_TYPEMASK);
    const bool enabled = !(style & WS_DISABLED);
    const LONG_PTR state = State(hwnd);
    const COLORREF ink = enabled ? colour::kMenuText : colour::kMenuGrey;
    Fill(hdc, r, colour::kFace);
    if (IsCheck(type) || IsRadio(type)) {
        const int box = Px(13);
        // Centres the mark vertically: with a client height of 21 and a box of 13 pixels it starts
        // (21 - 13) / 2 = 4 pixels down.
        RECT mark{r.left + Px(1), r.top + (r.bottom - r.top - box) / 2, 0, 0};
        mark.right = mark.left + box;
        mark.bottom = mark.top + box;
        const int radius = IsRadio(type) ? box / 2 : Px(2);
        const COLORREF border = (state & BST_FOCUS) ? colour::kButtonDefault : colour::kButtonBorder;
        RoundBox(hdc, mark, radius, colour::kButtonTop, colour::kButtonBottom, border);
        if (state & (BST_CHECKED | BST_INDETERMINATE)) {
            // A 13-pixel radio box gives an inset of 13 / 4 + 1 = 4, so a dot 5 pixels wide; half
            // its width as the radius makes it round.
            const int inset = IsRadio(type) ? box / 4 + 1 : Px(3);
            RECT dot{mark.left + inset, mark.top + inset, mark.right - inset, mark.bottom - inset};
            // CLR_INVALID asks RoundBox for a mark without a border.
            RoundBox(hdc, dot, IsRadio(type) ? (dot.right - dot.left) / 2 : 1, colour::kSelectTop,
                     colour::kSelectBottom, CLR_INVALID);
        }
        RECT label{mark.right + Px(5), r.top, r.right, r.bottom};
        Text(hdc, label, text, ink, FontOf(hwnd), DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    } else if (type == BS_GROUPBOX) {
        // The frame starts Px(7) down so that its top line runs through the middle of the Px(14)
        // high caption.
        RECT frame{r.left, r.top + Px(7), r.right, r.bottom};
        Frame(hdc, frame, colour::kMenuSeparator);
        RECT label{r.left + Px(6), r.top, r.right - Px(6), r.top + Px(14)};
        label.right = label.left + TextWidth(text, FontOf(hwnd)) + Px(4);
        // Must follow Frame: this fill wipes out the top line behind the caption, and the text is
        // then drawn in the gap.
        Fill(hdc, label, colour::kFace);
        Text(hdc, label, text, ink, FontOf(hwnd), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    } else {
        const bool pushed = (state & BST_PUSHED) != 0;
        // The focused button takes the default outline too, whatever its own type.
        const bool isDefault = type == BS_DEFPUSHBUTTON || (state & BST_FOCUS);
        RECT face = r;
        const int radius = Px(4);
        if (isDefault && enabled) {
            // A full-size box in the outline colour, then the face one pixel smaller with a border
            // of the same colour, makes an outline two pixels thick.
            RoundBox(hdc, face, radius + 1, colour::kButtonDefault, colour::kButtonDefault,
                     colour::kButtonDefault);
            face = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
        }
        RoundBox(hdc, face, radius, pushed ? colour::kSelectTop : colour::kButtonTop,
                 pushed ? colour::kSelectBottom : colour::kButtonBottom,
                 isDefault && enabled ? colour::kButtonDefault : colour::kButtonBorder);
        Text(hdc, face, text, pushed ? colour::kSelectText : ink, FontOf(hwnd),
             DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    }
    EndPaint(hwnd, &ps);
}

// Completes a click from a tap, the space key or BM_CLICK. Only the automatic types change their
// own check state; for the others the parent decides. The state is set before the parent is told,
// so a BM_GETCHECK from its WM_COMMAND handler sees the new value.
void Click(HWND hwnd) {
    const UINT type = TypeOf(hwnd);
    const LONG_PTR state = State(hwnd);
    if (type == BS_AUTOCHECKBOX) {
        SetState(hwnd, state ^ BST_CHECKED);
    } else if (type == BS_AUTO3STATE) {
        const LONG_PTR check = state & (BST_CHECKED | BST_INDETERMINATE);
        // Cycles unchecked, checked, indeterminate and back to unchecked. The other state bits,
        // such as the focus, are kept by the mask below.
        const LONG_PTR next = check == BST_CHECKED ? BST_INDETERMINATE : check ? 0 : BST_CHECKED;
        SetState(hwnd, (state & ~LONG_PTR(BST_CHECKED | BST_INDETERMINATE)) | next);
    } else if (type == BS_AUTORADIOBUTTON) {
        // The other automatic radio buttons of the group go out.
        HWND parent = GetParent(hwnd);
        for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            if (c != hwnd && TypeOf(c) == BS_AUTORADIOBUTTON) SendMessageW(c, BM_SETCHECK, BST_UNCHECKED, 0);
        }
        SetState(hwnd, state | BST_CHECKED);
    }
    // Sent, not posted: the parent's handler runs before this returns and may destroy the button,
    // so nothing here touches the window afterwards.
    SendMessageW(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), BN_CLICKED),
                 reinterpret_cast<LPARAM>(hwnd));
}

// A press lives in two places: the capture says that it began on this button, and BST_PUSHED says
// that letting go now would click. Losing the capture or the focus clears BST_PUSHED and so
// cancels the click.
LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_PAINT:
            Paint(hwnd);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_LBUTTONDOWN:
        // CS_DBLCLKS turns the second of two quick taps into this message; handled as a plain
        // press, it lets both taps click.
        case WM_LBUTTONDBLCLK:
            SetCapture(hwnd);
            SetState(hwnd, State(hwnd) | BST_PUSHED);
            return 0;
        case WM_MOUSEMOVE:
            // While the press is held, sliding off the button releases it visibly and sliding back
            // pushes it again. Without the capture, moves are ignored.
            if (GetCapture() == hwnd) {
                RECT r;
                GetClientRect(hwnd, &r);
                POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
                SetState(hwnd,
                         PtInRect(&r, pt) ? State(hwnd) | BST_PUSHED : State(hwnd) & ~LONG_PTR(BST_PUSHED));
            }
            return 0;
        case WM_LBUTTONUP: {
            // The press did not start here, or its capture was lost, so there is nothing to click.
            if (GetCapture() != hwnd) return 0;
            const bool inside = (State(hwnd) & BST_PUSHED) != 0;  // before the capture change clears it
            ReleaseCapture();
            SetState(hwnd, State(hwnd) & ~LONG_PTR(BST_PUSHED));
            if (inside) Click(hwnd);
            return 0;
        }
        case WM_CAPTURECHANGED:
            SetState(hwnd, State(hwnd) & ~LONG_PTR(BST_PUSHED));
            return 0;
        case WM_KEYDOWN:
            if (wParam == VK_SPACE) SetState(hwnd, State(hwnd) | BST_PUSHED);
            return 0;
        case WM_KEYUP:
            // BST_PUSHED is checked so that a space pressed elsewhere, or one whose press was
            // cancelled by a focus change, does not click on release.
            if (wParam == VK_SPACE && (State(hwnd) & BST_PUSHED)) {
                SetState(hwnd, State(hwnd) & ~LONG_PTR(BST_PUSHED));
                Click(hwnd);
            }
            return 0;
        case WM_SETFOCUS:
            SetState(hwnd, State(hwnd) | BST_FOCUS);
            return 0;
        case WM_KILLFOCUS:
            SetState(hwnd, State(hwnd) & ~LONG_PTR(BST_FOCUS | BST_PUSHED));
            return 0;
        // Tells dialog code how to treat the control: which push button is the default, which are
        // radio buttons, and that a group box is mere decoration.
        case WM_GETDLGCODE: {
            const UINT type = TypeOf(hwnd);
            if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
            if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
            if (IsRadio(type)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
            if (type == BS_GROUPBOX) return DLGC_STATIC;
            return DLGC_BUTTON;
        }
        case BM_GETCHECK:
            // The pushed and focus bits share the word, so they are masked off; BM_GETSTATE
            // returns them all.
            return State(hwnd) & (BST_CHECKED | BST_INDETERMINATE);
        case BM_SETCHECK:
            // Only the check bits are replaced, and only check bits are taken from wParam, so a
            // press or the focus survives.
            SetState(hwnd, (State(hwnd) & ~LONG_PTR(BST_CHECKED | BST_INDETERMINATE)) |
                               LONG_PTR(wParam & (BST_CHECKED | BST_INDETERMINATE)));
            return 0;
        case BM_GETSTATE:
            return State(hwnd);
        case BM_SETSTATE:
            SetState(hwnd, wParam ? State(hwnd) | BST_PUSHED : State(hwnd) & ~LONG_PTR(BST_PUSHED));
            return 0;
        case BM_SETSTYLE:
            // Swaps the type alone; the other style bits, such as WS_VISIBLE and WS_DISABLED, stay
            // as they are.
            SetWindowLongW(hwnd, GWL_STYLE,
                           (GetWindowLongW(hwnd, GWL_STYLE) & ~BS_TYPEMASK) | (wParam & BS_TYPEMASK));
            if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case BM_CLICK:
            Click(hwnd);
            return 0;
        case WM_SETFONT:
            SetWindowLongPtrW(hwnd, kFontWord, LONG_PTR(wParam));
            if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_GETFONT:
            return GetWindowLongPtrW(hwnd, kFontWord);
        case WM_SETTEXT:
        case WM_ENABLE: {
            // The default handling runs first, so that a new caption is stored before the repaint
            // that reads it.
            LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
            InvalidateRect(hwnd, nullptr, TRUE);
            return r;
        }
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

// Registers the class during static initialisation; the variable exists only for that effect.
[[maybe_unused]] const ATOM g_class =
    chrome::RegisterOwnClass(WC_BUTTON, Proc, 16, CS_DBLCLKS | CS_GLOBALCLASS);
}  // namespace

}  // namespace hs::user
