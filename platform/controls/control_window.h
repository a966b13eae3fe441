// The window procedure of a control class: the control object lives in the window's first
// extra bytes from WM_NCCREATE to WM_NCDESTROY and handles every message in between.
#pragma once

#include "handset/user.h"

namespace hs::controls {

// Control: constructed from (window, style); SetInitialText(text) takes the creation text
// without notifying; Handle(msg, wParam, lParam) answers the rest.
template <class Control>
LRESULT CALLBACK ControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* control = reinterpret_cast<Control*>(GetWindowLongPtrW(hwnd, 0));
    if (msg == WM_NCCREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        control = new Control(hwnd, DWORD(cs->style));
        SetWindowLongPtrW(hwnd, 0, LONG_PTR(control));
        if (cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) control->SetInitialText(cs->lpszName);
        return TRUE;
    }
    if (!control) return DefWindowProcW(hwnd, msg, wParam, lParam);
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, 0, 0);
        delete control;
        return 0;
    }
    return control->Handle(msg, wParam, lParam);
}

}  // namespace hs::controls
