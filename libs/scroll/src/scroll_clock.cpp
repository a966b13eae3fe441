/*
 * Reads ticks through one replaceable pointer that is never null, so Now() needs no check.
 */
#include "scroll_clock.h"

namespace qorscroll {

namespace {
TickSource g_source = &GetTickCount;
}

DWORD Now() {
    return g_source();
}

void SetTickSource(TickSource source) {
    g_source = source ? source : &GetTickCount;
}

}  // namespace qorscroll
