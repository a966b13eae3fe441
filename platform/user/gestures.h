// The hold gesture: a pen that rests where it went down, for the hold time, sends the window
// WM_GESTURE with GID_HOLD (9), lParam the screen point. Watched on the thread that reads the pen.
#pragma once

#include "handset/base.h"

namespace hs::user {

// The thread read a button down (true) or up (false) for `hwnd` at the screen point.
void NotePenForHold(HWND hwnd, POINT screen, bool down);

}  // namespace hs::user
