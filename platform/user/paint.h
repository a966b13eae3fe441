// What the default window procedure needs of the paint cycle.
#pragma once

#include "handset/base.h"
#include "handset/host/user.h"

namespace hs::user {

const WindowDcHooks* DcHooks();
// A DC of the window (NULL: the screen) from the drawing module; NULL without one.
HDC AcquireDc(HWND hwnd, DcKind kind);
// WM_ERASEBKGND's default: the class brush over the client area, when there is one and the
// drawing module can fill.
BOOL EraseBackground(HWND hwnd, HDC hdc);

}  // namespace hs::user
