// The engine's tick source: GetTickCount, replaceable so that tests can drive time exactly.
#pragma once

#include <windows.h>

namespace qorscroll {

using TickSource = DWORD (*)();

DWORD Now();
// nullptr restores GetTickCount.
void SetTickSource(TickSource source);

}  // namespace qorscroll
