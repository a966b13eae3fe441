// What the handset tool needs of the power notifications.
#pragma once

#include "handset/base.h"

namespace hs::power {

// Sends a transition into the system power state `flags` (POWER_STATE_*), named `name`, to every
// live request for PBT_TRANSITION; returns how many queues took it.
int BroadcastTransition(DWORD flags, const wchar_t* name);
// When the last transition left the display off (suspend, off or idle), a transition back on;
// true when it sent one.
bool WakeDisplay();

}  // namespace hs::power
