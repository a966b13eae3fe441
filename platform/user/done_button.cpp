// The done button: a small top-level window of the owner's thread, above everything in the top
// band of the screen, that follows its owner's visibility.
#include "handset/host/done_button.h"

#include "handset/dialogs.h"
#include "handset/gdi.h"
#include "handset/host/chrome.h"
#include "handset/text.h"
#include "handset/user.h"
#include "metrics.h"

namespace hs::user {

namespace {
constexpr const wchar_t* kClass = L"HHDoneButton";
constexpr int kKindWord = 0;   // DoneButton
constexpr int kStateWord = 8;  // 1 while pressed
constexpr int kBandHeight = 26;
constexpr int kWidth = 44;

DoneButton KindOf(HWND hwnd) {
    return DoneButton(GetWindowLongPtrW(hwnd, kKindWord));
}

// BeginPaint and EndPaint stay paired even when no device context is returned.
void Paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (hdc) {
        RECT r;
        GetClientRect(hwnd, &r);
        const bool pressed = GetWindowLongPtrW(hwnd, kStateWord) != 0;
        using namespace chrome;
        FillGradient(hdc, r, colour::kBarTop, colour::kBarBottom);
        RECT pill{r.left + Px(5), r.top + Px(3), r.right - Px(5), r.bottom - Px(3)};
        RoundBox(hdc, pill, Px(9), pressed ? colour::kBarPressedTop : colour::kSelectTop,
                 pressed ? colour::kBarPressedBottom : colour::kSelectBottom, 0x00F0E0D0);
        Text(hdc, pill, KindOf(hwnd) == DoneButton::Cancel ? L"\u00D7" : L"ok", colour::kBarText,
             Font(KindOf(hwnd) == DoneButton::Cancel ? 16 : 12, true),
             DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_PAINT:
            Paint(hwnd);
            return 0;
        case WM_ERASEBKGND:
            // Paint covers the whole client area with its gradient, so erasing first would only
            // flicker.
            return 1;
        case WM_LBUTTONDOWN:
            // With the capture held, the release reaches this window even when the pen has left
            // it, and the pressed look is always taken back.
            SetCapture(hwnd);
            SetWindowLongPtrW(hwnd, kStateWord, 1);
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_LBUTTONUP: {
            // Must be read before ReleaseCapture, which would make it false. It rejects a release
            // whose press did not start here.
            const bool pressed = GetCapture() == hwnd;
            ReleaseCapture();
            SetWindowLongPtrW(hwnd, kStateWord, 0);
            InvalidateRect(hwnd, nullptr, FALSE);
            RECT r;
            GetClientRect(hwnd, &r);
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            // Sliding off before letting go cancels the press. The GET_ macros keep the sign, so a
            // point left of or above the button is negative and fails the test.
            if (pressed && PtInRect(&r, pt)) {
                const WORD id = KindOf(hwnd) == DoneButton::Cancel ? IDCANCEL : IDOK;
                // The owner receives the same kind of command as from a push button with IDOK or
                // IDCANCEL, so a dialog needs no special handling for it.
                PostMessageW(GetWindow(hwnd, GW_OWNER), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
            }
            return 0;
        }
        case WM_MOUSEACTIVATE:
            return 3;  // MA_NOACTIVATE
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

// The two window words at offsets 0 and 8 take up to 8 bytes each, which makes the 16.
[[maybe_unused]] const ATOM g_class = chrome::RegisterOwnClass(kClass, Proc, 16);

struct Finder {
    HWND owner;
    HWND found;
};
BOOL CALLBACK FindOne(HWND hwnd, LPARAM lParam) {
    auto* f = reinterpret_cast<Finder*>(lParam);
    wchar_t name[32];
    if (GetWindow(hwnd, GW_OWNER) == f->owner && GetClassNameW(hwnd, name, 32) && !wcscmp(name, kClass)) {
        f->found = hwnd;
        // FALSE stops EnumWindows at the first match.
        return FALSE;
    }
    return TRUE;
}
}  // namespace

// No table of buttons is kept: the owner and class name identify the window, so there is nothing
// to go stale when it is destroyed. Null when there is none.
HWND DoneButtonOf(HWND owner) {
    Finder f{owner, nullptr};
    if (owner) EnumWindows(FindOne, reinterpret_cast<LPARAM>(&f));
    return f.found;
}

// Can be called repeatedly: an existing button is reused and takes the new kind, and None removes
// it.
void SetDoneButton(HWND owner, DoneButton kind) {
    HWND button = DoneButtonOf(owner);
    if (kind == DoneButton::None) {
        if (button) DestroyWindow(button);
        return;
    }
    if (!button) {
        const RECT screen = ScreenRect();
        const int width = chrome::Px(kWidth), height = chrome::Px(kBandHeight);
        // Owned by `owner`, so the system destroys it along with that window.
        button = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, kClass, L"", WS_POPUP,
                                 screen.right - width, 0, width, height, owner, nullptr, nullptr, nullptr);
        if (!button) return;
    }
    SetWindowLongPtrW(button, kKindWord, LONG_PTR(kind));
    InvalidateRect(button, nullptr, FALSE);
    // Shown with its window; position.cpp keeps the two together from then on.
    if (IsWindowVisible(owner)) ShowWindow(button, SW_SHOWNOACTIVATE);
}

}  // namespace hs::user
