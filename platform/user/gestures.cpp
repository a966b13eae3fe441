/*
 * Posts WM_GESTURE to a window once the pen has rested there for half a second. NotePenForHold
 * restarts a per-thread timer when the pen goes down and drops it otherwise. HoldDue then checks
 * the shared pointer state under the lock before posting.
 */
#include "gestures.h"

#include "handset/user.h"
#include "user_state.h"

namespace hs::user {

namespace {
constexpr UINT kHoldMs = 500;
constexpr UINT kGestureHold = 9;

struct Hold {
    HWND hwnd = nullptr;
    POINT at{};
    UINT_PTR timer = 0;
};
thread_local Hold t_hold;

void Cancel() {
    if (t_hold.timer) KillTimer(nullptr, t_hold.timer);
    t_hold = Hold{};
}

void CALLBACK HoldDue(HWND, UINT, UINT_PTR id, DWORD) {
    // A timer message already queued for a replaced hold may still arrive; it must not end the
    // current one.
    if (id != t_hold.timer) {
        KillTimer(nullptr, id);
        return;
    }
    // Copied because Cancel resets t_hold.
    const Hold hold = t_hold;
    Cancel();
    bool resting;
    {
        Lock lock;
        const Section& s = State();
        const int slop = GetSystemMetrics(SM_CXDOUBLECLK);
        const int dx = s.pointerX - hold.at.x, dy = s.pointerY - hold.at.y;
        resting = s.pointerDown && dx <= slop && -dx <= slop && dy <= slop && -dy <= slop;
    }
    if (resting && IsWindow(hold.hwnd))
        PostMessageW(hold.hwnd, WM_GESTURE, kGestureHold, MAKELPARAM(hold.at.x, hold.at.y));
}
}  // namespace

void NotePenForHold(HWND hwnd, POINT screen, bool down) {
    Cancel();
    if (!down) return;
    t_hold.hwnd = hwnd;
    t_hold.at = screen;
    t_hold.timer = SetTimer(nullptr, 0, kHoldMs, HoldDue);
}

}  // namespace hs::user
