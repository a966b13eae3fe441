// Where the phone's keys go: the focus window of the foreground window's thread, else the
// foreground window; null when no window has the foreground. Under the window system's lock.
#pragma once

#include "window_table.h"

namespace hs::user {

WindowRecord* KeyTarget();

}  // namespace hs::user
