// The static text's window, "STATIC": a text aligned as its style says (wrapped at words unless
// SS_LEFTNOWORDWRAP), or a bitmap or icon (SS_BITMAP, SS_ICON, STM_SETIMAGE). Its parent picks
// the colours with WM_CTLCOLORSTATIC; with SS_NOTIFY a tap tells the parent STN_CLICKED.
#include <string>

#include "control_look.h"
#include "control_window.h"
#include "handset/controls.h"
#include "handset/gdi.h"
#include "handset/text.h"
#include "handset/user.h"

namespace hs::controls {

namespace {

// State and messages of one STATIC window. The constructor ignores the style it is given; painting
// and clicks read it from the window each time, so a later style change counts from the next use.
class StaticText {
public:
    StaticText(HWND hwnd, DWORD) : hwnd_(hwnd) {}
    LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);
    void SetInitialText(const wchar_t* text) { text_ = text; }

private:
    void Paint();
    UINT TextFormat(DWORD style) const;

    HWND hwnd_;
    std::wstring text_;
    // Null until WM_SETFONT supplies one; Paint then falls back on DefaultFont.
    HFONT font_ = nullptr;
    // Never deleted here. Setting a new image returns the old handle to the sender, which can then
    // dispose of it.
    HANDLE image_ = nullptr;
    // Chooses how Paint draws the image, whichever of SS_BITMAP and SS_ICON the style holds.
    UINT imageType_ = IMAGE_BITMAP;
};

UINT StaticText::TextFormat(DWORD style) const {
    UINT format = DT_EXPANDTABS;
    switch (style & SS_TYPEMASK) {
        case SS_CENTER:
            format |= DT_CENTER | DT_WORDBREAK;
            break;
        case SS_RIGHT:
            format |= DT_RIGHT | DT_WORDBREAK;
            break;
        case SS_LEFTNOWORDWRAP:
            format |= DT_LEFT;
            break;
        // Takes in SS_LEFT and also the image types, whose text is drawn while no image is set.
        default:
            format |= DT_LEFT | DT_WORDBREAK;
            break;
    }
    if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
    // DT_VCENTER works only with DT_SINGLELINE, so wrapping has to go: SS_CENTER with
    // SS_CENTERIMAGE gives one line centred both ways.
    if (style & SS_CENTERIMAGE) format = (format & ~UINT(DT_WORDBREAK)) | DT_SINGLELINE | DT_VCENTER;
    return format;
}

void StaticText::Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd_, &ps);
    if (!dc) {
        EndPaint(hwnd_, &ps);
        return;
    }
    RECT c{};
    GetClientRect(hwnd_, &c);
    const DWORD style = DWORD(GetWindowLongW(hwnd_, GWL_STYLE));
    // The colours are set before the parent is asked, so that its WM_CTLCOLORSTATIC handler can
    // override them on the same device context.
    SetTextColor(dc, IsWindowEnabled(hwnd_) ? kTextColour : kGreyTextColour);
    SetBkColor(dc, kFieldColour);
    HBRUSH brush = nullptr;
    if (HWND parent = GetParent(hwnd_))
        brush = reinterpret_cast<HBRUSH>(SendMessageW(parent, WM_CTLCOLORSTATIC, WPARAM(dc), LPARAM(hwnd_)));
    if (brush) {
        // The whole client area is filled on each paint, because WM_ERASEBKGND leaves the
        // background alone.
        FillRect(dc, &c, brush);
    } else {
        FillSolid(dc, c, kFieldColour);
    }
    const DWORD type = style & SS_TYPEMASK;
    if ((type == SS_BITMAP || type == SS_ICON) && image_) {
        if (imageType_ == IMAGE_ICON) {
            // Zero width and height without DI_DEFAULTSIZE draw the icon at its own size.
            DrawIconEx(dc, 0, 0, static_cast<HICON>(image_), 0, 0, 0, nullptr, DI_NORMAL);
        } else if (HDC mem = CreateCompatibleDC(dc)) {
            BITMAP bm{};
            GetObjectW(image_, sizeof bm, &bm);
            HGDIOBJ old = SelectObject(mem, image_);
            // A bitmap 40 wide in a client area of 100 starts at 30; one 140 wide starts at -20
            // and loses 20 on each side.
            const int x = (style & SS_CENTERIMAGE) ? (c.right - bm.bmWidth) / 2 : 0;
            const int y = (style & SS_CENTERIMAGE) ? (c.bottom - bm.bmHeight) / 2 : 0;
            BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
            // The bitmap must leave the memory context before that is deleted, and a bitmap can be
            // selected into only one context at a time.
            SelectObject(mem, old);
            DeleteDC(mem);
        }
    } else if (!text_.empty()) {
        HGDIOBJ oldFont = SelectObject(dc, font_ ? static_cast<HGDIOBJ>(font_) : DefaultFont());
        // Keeps the parent's brush visible between the letters instead of boxes in the background
        // colour.
        SetBkMode(dc, TRANSPARENT);
        DrawTextW(dc, text_.c_str(), int(text_.size()), &c, TextFormat(style));
        SelectObject(dc, oldFont);
    }
    EndPaint(hwnd_, &ps);
}

LRESULT StaticText::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_SETTEXT: {
            const auto* s = reinterpret_cast<const wchar_t*>(lParam);
            text_ = s ? s : L"";
            // The default procedure gets the text too, so the window's own copy stays in step with
            // text_.
            DefWindowProcW(hwnd_, msg, wParam, lParam);
            InvalidateRect(hwnd_, nullptr, FALSE);
            return TRUE;
        }
        case WM_GETTEXT: {
            // A zero size must leave here, since wParam - 1 would wrap to a huge count below.
            if (!wParam || !lParam) return 0;
            // The size in wParam includes the terminator: "Hello" into a buffer of 4 copies "Hel",
            // ends it with a zero and returns 3.
            const size_t n = text_.size() < wParam - 1 ? text_.size() : wParam - 1;
            auto* out = reinterpret_cast<wchar_t*>(lParam);
            text_.copy(out, n);
            out[n] = 0;
            return LRESULT(n);
        }
        case WM_GETTEXTLENGTH:
            return LRESULT(text_.size());
        case WM_SETFONT:
            font_ = reinterpret_cast<HFONT>(wParam);
            // The low word of lParam is the sender's request for an immediate redraw.
            if (LOWORD(lParam)) InvalidateRect(hwnd_, nullptr, FALSE);
            return 0;
        case WM_GETFONT:
            return LRESULT(font_);
        case STM_SETIMAGE:
        case STM_SETICON: {
            HANDLE old = image_;
            // STM_SETICON carries its handle in wParam, while STM_SETIMAGE has the image type
            // there and the handle in lParam.
            image_ = reinterpret_cast<HANDLE>(msg == STM_SETICON ? wParam : lParam);
            imageType_ = msg == STM_SETICON ? UINT(IMAGE_ICON) : UINT(wParam);
            InvalidateRect(hwnd_, nullptr, FALSE);
            return LRESULT(old);
        }
        case STM_GETIMAGE:
        case STM_GETICON:
            return LRESULT(image_);
        case WM_PAINT:
            Paint();
            return 0;
        case WM_ERASEBKGND:
            // Nonzero reports the background as erased; Paint fills it, which avoids a flash
            // between the two.
            return 1;
        case WM_ENABLE:
        case WM_SIZE:
            InvalidateRect(hwnd_, nullptr, FALSE);
            return 0;
        case WM_LBUTTONUP:
            if ((GetWindowLongW(hwnd_, GWL_STYLE) & SS_NOTIFY) && GetParent(hwnd_)) {
                // Sent, not posted, so the parent has handled the click before this returns.
                SendMessageW(GetParent(hwnd_), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd_), STN_CLICKED),
                             LPARAM(hwnd_));
            }
            return 0;
        case WM_GETDLGCODE:
            return DLGC_STATIC;
        default:
            return DefWindowProcW(hwnd_, msg, wParam, lParam);
    }
}

ATOM RegisterStatic() {
    WNDCLASSW wc{};
    // Makes the class available to every module in the process, not just the one registering it.
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = ControlProc<StaticText>;
    wc.cbWndExtra = sizeof(void*);
    wc.lpszClassName = L"STATIC";
    return RegisterClassW(&wc);
}

// Registration happens as a side effect of initialising this constant, before any code here is
// called; its value is not read.
[[maybe_unused]] const ATOM g_static = RegisterStatic();

}  // namespace

}  // namespace hs::controls
