// Timers: kept by the process that set them, beside the queue of the thread they belong to.
// WM_TIMER is made when that thread reads its queue and a timer is due (one at a time per timer,
// however late the thread is); the queue wait's time-out is the next due time.
#pragma once

#include <cstdint>
#include <functional>

#include "handset/base.h"
#include "handset/user.h"

namespace hs::user {

struct DueTimer {
    HWND hwnd;
    UINT_PTR id;
    TIMERPROC proc;
};

// The most overdue timer of `queue` that `accept` takes (by its window, NULL for thread timers);
// with `remove` it is due again one interval from now.
bool TakeTimer(uint32_t queue, const std::function<bool(HWND)>& accept, bool remove, DueTimer* out);
// When the next timer of `queue` that `accept` takes is due (monotonic ms), or -1.
int64_t NextTimerDue(uint32_t queue, const std::function<bool(HWND)>& accept);
bool IsTimerProc(HWND hwnd, UINT_PTR id, TIMERPROC proc);
void DropWindowTimers(HWND hwnd);
void DropQueueTimers(uint32_t queue);
// MsgWaitForMultipleObjects cannot be given a time-out for timers: the alarm sets the queue
// event when the timer is due instead.
void ArmAlarm(uint64_t eventId, int64_t dueMs);

}  // namespace hs::user
