// The desktop: what no window covers. Where a change uncovers it, the process that made the
// change paints it, once it has let go of the window system's lock.
#pragma once

#include <vector>

#include "handset/base.h"

namespace hs::user {

// Under the lock: the parts of the screen that no shown top-level window covers.
std::vector<RECT> DesktopRects();
// Under the lock: `box` (screen) became desktop; painted by PaintExposedDesktop.
void NoteDesktopExposed(const RECT& box);
// After the lock: paints what was noted on this thread.
void PaintExposedDesktop();

}  // namespace hs::user
