// The screen as the window system describes it: metrics scaled to the handset's size and the
// work area below the task bar.
#pragma once

#include "handset/base.h"

namespace hs::user {

// 1 on 240-pixel-wide screens, 2 on 480-wide ones (the phone's 96 and 192 dpi).
int Scale();
RECT ScreenRect();
RECT WorkArea();

}  // namespace hs::user
