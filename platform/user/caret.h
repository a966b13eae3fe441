// What painting needs of the caret: it is drawn over what its window painted.
#pragma once

#include "handset/base.h"

namespace hs::user {

// Inverts the caret of this thread into `hdc` (a paint DC of `hwnd`) when it belongs to that
// window and shows now.
void DrawCaretOver(HWND hwnd, HDC hdc);

}  // namespace hs::user
