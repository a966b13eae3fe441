// The done button at the top right of the screen: "ok" posts WM_COMMAND IDOK to its window,
// "x" IDCANCEL. It is owned by its window: it shows, hides, comes forward and goes with it.
#pragma once

#include "handset/base.h"

namespace hs::user {

enum class DoneButton { None, Ok, Cancel };
void SetDoneButton(HWND owner, DoneButton kind);
// The done button window of `owner`, or NULL.
HWND DoneButtonOf(HWND owner);

}  // namespace hs::user
