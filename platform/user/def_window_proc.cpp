// What a window does with a message its procedure leaves to the default.
#include <cwchar>
#include <string>

#include "handset/user.h"
#include "paint.h"
#include "processes.h"
#include "sends.h"
#include "window_table.h"
#include "window_text.h"

using namespace hs::user;

namespace {}  // namespace

// Messages without a case here get 0. Window procedures such as the button's pass on what they do
// not handle, and rely on this one to store the title.
extern "C" LRESULT DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    switch (Msg) {
        case WM_NCCREATE:
            return TRUE;  // the text was stored when the window was made
        case WM_SETTEXT:
            StoreTitle(HandleValue(hWnd), reinterpret_cast<const wchar_t*>(lParam));
            return TRUE;
        case WM_GETTEXT: {
            // wParam counts the zero too, so a size of 0 must leave before `wParam - 1` wraps
            // round.
            if (!wParam || !lParam) return 0;
            std::wstring title = TitleOf(HandleValue(hWnd));
            // An 8-character title with wParam 5 is cut to 4 characters and a zero, and 4 is
            // returned.
            size_t n = title.size() < wParam - 1 ? title.size() : wParam - 1;
            auto* out = reinterpret_cast<wchar_t*>(lParam);
            std::wmemcpy(out, title.data(), n);
            out[n] = 0;
            return LRESULT(n);
        }
        case WM_GETTEXTLENGTH:
            return LRESULT(TitleOf(HandleValue(hWnd)).size());
        case WM_CLOSE:
            DestroyWindow(hWnd);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // Nothing is drawn, but the pair marks the window as painted; without it WM_PAINT
            // would keep coming.
            BeginPaint(hWnd, &ps);
            EndPaint(hWnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            return EraseBackground(hWnd, reinterpret_cast<HDC>(wParam));
        case WM_NCACTIVATE:
            return TRUE;
        case WM_ACTIVATE:
            // An activated window that holds no focus takes it.
            if (LOWORD(wParam) != WA_INACTIVE) {
                HWND focus = GetFocus();
                // Focus on the window itself or on a child is left alone, so activation does not
                // take it from a control.
                if (!focus || !(focus == hWnd || IsChild(hWnd, focus))) SetFocus(hWnd);
            }
            return 0;
        case WM_WINDOWPOSCHANGED: {
            const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
            if (!pos) return 0;
            // WM_SIZE and WM_MOVE are derived here, size first. A procedure that keeps
            // WM_WINDOWPOSCHANGED to itself does not get them from this path.
            if (!(pos->flags & SWP_NOSIZE))
                SendWaiting(HandleValue(hWnd), WM_SIZE, SIZE_RESTORED, MAKELPARAM(pos->cx, pos->cy));
            if (!(pos->flags & SWP_NOMOVE))
                SendWaiting(HandleValue(hWnd), WM_MOVE, 0, MAKELPARAM(pos->x, pos->y));
            return 0;
        }
        case WM_MOUSEACTIVATE:
            return 1;  // MA_ACTIVATE
        default:
            return 0;
    }
}
