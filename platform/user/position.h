// Moving, sizing, showing and restacking windows.
#pragma once

#include "handset/base.h"

namespace hs::user {

// SetWindowPos: the table changes at once, from any thread; the window hears of it through
// WM_WINDOWPOSCHANGED (its default handling sends WM_SIZE and WM_MOVE) on its own thread.
BOOL PositionWindow(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);

}  // namespace hs::user
