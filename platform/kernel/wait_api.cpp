// The platform's waits over any mix of kernel objects, and Sleep.
#include <sched.h>

#include <atomic>
#include <cerrno>
#include <ctime>

#include "futex.h"
#include "handset/host/kernel.h"
#include "handset/kernel.h"
#include "kernel_handle.h"
#include "thread_record.h"
#include "waits.h"

using namespace hs::kernel;

namespace {
// Null until a hook is set, and MsgWaitForMultipleObjectsEx then waits on the caller's handles
// alone. It is atomic because one thread may set it while others start waits.
std::atomic<MessageQueueEventHook> g_queueHook{nullptr};

// A queue handle's own mode decides what its wait means: a read handle waits for a message, any
// other queue handle for room to write one. Other kinds of object ignore the mode.
uint8_t WaitMode(const Resolved& r) {
    if (r.kind != kQueue) return kModeAny;
    return r.mode == kModeRead ? kModeRead : kModeWrite;
}

// Resolves the handles (the entries stay held in `held` for the wait) into targets.
bool Targets(DWORD count, const HANDLE* handles, Resolved* held, WaitTarget* targets) {
    for (DWORD i = 0; i < count; ++i) {
        // The first handle that does not resolve ends the whole call. The callers then return
        // WAIT_FAILED without setting an error of their own.
        if (!Resolve(handles[i], &held[i])) return false;
        targets[i] = WaitTarget{held[i].object, held[i].gen, WaitMode(held[i])};
    }
    return true;
}

DWORD Fail(DWORD error) {
    SetLastError(error);
    return WAIT_FAILED;
}
}  // namespace

namespace hs::kernel {
void SetMessageQueueEventHook(MessageQueueEventHook hook) {
    g_queueHook.store(hook);
}
}  // namespace hs::kernel

extern "C" DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    CheckTerminated();
    Resolved held;
    WaitTarget target;
    if (!Targets(1, &hHandle, &held, &target)) return WAIT_FAILED;
    return WaitForTargets(&target, 1, dwMilliseconds);
}

extern "C" DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                        DWORD dwMilliseconds) {
    CheckTerminated();
    // Waiting for all handles at once is refused, as is an empty list. MsgWaitForMultipleObjectsEx
    // does accept an empty list, since the queue event may be its only target.
    if (bWaitAll || nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || !lpHandles) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    Resolved held[MAXIMUM_WAIT_OBJECTS];
    WaitTarget targets[MAXIMUM_WAIT_OBJECTS];
    if (!Targets(nCount, lpHandles, held, targets)) return WAIT_FAILED;
    return WaitForTargets(targets, nCount, dwMilliseconds);
}

extern "C" DWORD MsgWaitForMultipleObjectsEx(DWORD nCount, const HANDLE* pHandles, DWORD dwMilliseconds,
                                             DWORD dwWakeMask, DWORD dwFlags) {
    CheckTerminated();
    if ((dwFlags & MWMO_WAITALL) || nCount > MAXIMUM_WAIT_OBJECTS || (nCount && !pHandles)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    // One slot more than the handle limit, so that the queue event still fits after a full list.
    Resolved held[MAXIMUM_WAIT_OBJECTS + 1];
    WaitTarget targets[MAXIMUM_WAIT_OBJECTS + 1];
    if (!Targets(nCount, pHandles, held, targets)) return WAIT_FAILED;
    // With no handles and no queue event this stays 0, and the call is a sleep until the time-out.
    DWORD count = nCount;
    if (MessageQueueEventHook hook = g_queueHook.load()) {
        // The queue event goes last, so its index is nCount: with 2 handles it is reported as
        // WAIT_OBJECT_0 + 2. A caller's handle that is ready at the same moment has a lower index
        // and wins.
        if (HANDLE queueEvent = hook(dwWakeMask, dwFlags)) {
            if (!Resolve(queueEvent, &held[count], kEvent)) return WAIT_FAILED;
            targets[count] = WaitTarget{held[count].object, held[count].gen, kModeAny};
            ++count;
        }
    }
    return WaitForTargets(targets, count, dwMilliseconds);
}

extern "C" DWORD MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll,
                                           DWORD dwMilliseconds, DWORD dwWakeMask) {
    if (fWaitAll) {
        // This path returns before MsgWaitForMultipleObjectsEx could make the check, so it makes
        // it here.
        CheckTerminated();
        return Fail(ERROR_INVALID_PARAMETER);
    }
    return MsgWaitForMultipleObjectsEx(nCount, pHandles, dwMilliseconds, dwWakeMask, 0);
}

extern "C" void Sleep(DWORD dwMilliseconds) {
    CheckTerminated();
    if (dwMilliseconds == 0) {
        sched_yield();
        return;
    }
    if (CurrentThread().object) {
        WaitForTargets(nullptr, 0, dwMilliseconds);  // TerminateThread can end it
        return;
    }
    Deadline deadline = Deadline::AfterMs(dwMilliseconds);
    if (deadline.infinite) {
        // An endless sleep has no end time to give clock_nanosleep. It waits on a local word that
        // nobody changes, and the loop goes back to sleep after a stray wake-up.
        uint32_t never = 0;
        for (;;) FutexWait(&never, 0, deadline, FutexScope::Private);
    }
    // The end time is absolute, so starting again after a signal does not lengthen the sleep.
    // clock_nanosleep returns the error itself and does not set errno.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline.at, nullptr) == EINTR) {
    }
}
