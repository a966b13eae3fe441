// The phone's action key (the centre of the navigation pad), as the platform delivers it: its own
// key 0x86 goes down (lParam 1 on a fresh press), Return goes down and up, 0x86 comes up.
#pragma once

#include "handset/base.h"

namespace hs::user {

constexpr UINT kActionKey = 0x86;
// False when no window has the foreground.
bool InjectActionKey();

}  // namespace hs::user
