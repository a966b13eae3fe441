// Events, mutexes and semaphores.
#include "handset/host/kernel.h"
#include "handset/kernel.h"
#include "kernel_handle.h"
#include "named_objects.h"
#include "objects.h"
#include "process_table.h"
#include "thread_record.h"
#include "waits.h"

using namespace hs::kernel;

namespace {
enum class EventChange { Set, Reset, Pulse };

// Common path of SetEvent, ResetEvent and PulseEvent. A handle that doesn't resolve to an event
// returns FALSE before the kernel lock is taken.
BOOL ChangeEvent(HANDLE h, EventChange change) {
    CheckTerminated();
    Resolved r;
    if (!Resolve(h, &r, kEvent)) return FALSE;
    KernelLock lock;
    EventState& e = Obj(r.object).u.event;
    // A reset can't satisfy a waiter, so it returns without a Kick.
    if (change == EventChange::Reset) {
        e.signalled = 0;
        return TRUE;
    }
    // The event must read as signalled before Kick runs, or a pulse would let nobody go. The lock
    // is held throughout, so other holders of it never see the state between set and pulse reset.
    e.signalled = 1;
    Kick(lock, r.object);
    // A pulse lets go whoever waits now (all of them, or one when auto-reset) and leaves it reset.
    if (change == EventChange::Pulse) e.signalled = 0;
    return TRUE;
}
}  // namespace

extern "C" HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName) {
    CheckTerminated();
    return CreateOrOpen(kEvent, lpName, kModeAny, [&](Object& o) {
        o.u.event.manualReset = bManualReset ? 1 : 0;
        o.u.event.signalled = bInitialState ? 1 : 0;
        return true;
    });
}

extern "C" HANDLE OpenEventW(DWORD, BOOL, LPCWSTR lpName) {
    return OpenExisting(kEvent, lpName, kModeAny);
}

extern "C" BOOL SetEvent(HANDLE hEvent) {
    return ChangeEvent(hEvent, EventChange::Set);
}
extern "C" BOOL ResetEvent(HANDLE hEvent) {
    return ChangeEvent(hEvent, EventChange::Reset);
}
extern "C" BOOL PulseEvent(HANDLE hEvent) {
    return ChangeEvent(hEvent, EventChange::Pulse);
}

extern "C" BOOL SetEventData(HANDLE hEvent, DWORD dwData) {
    CheckTerminated();
    Resolved r;
    if (!Resolve(hEvent, &r, kEvent)) return FALSE;
    KernelLock lock;
    // The datum is stored apart from the signalled state, so changing it neither signals the event
    // nor wakes a waiter.
    Obj(r.object).u.event.data = dwData;
    return TRUE;
}

extern "C" DWORD GetEventData(HANDLE hEvent) {
    Resolved r;
    if (!Resolve(hEvent, &r, kEvent)) return 0;
    KernelLock lock;
    SetLastError(ERROR_SUCCESS);  // 0 is a valid datum: the error tells it apart
    return Obj(r.object).u.event.data;
}

extern "C" HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCWSTR lpName) {
    CheckTerminated();
    ThreadRecord& me = CurrentThread();
    const uint32_t proc = MyProc();
    return CreateOrOpen(kMutex, lpName, kModeAny, [&](Object& o) {
        // Recorded even when nobody owns the mutex yet, so the field starts with the creating
        // process and not with an empty slot.
        o.u.mutex.lastProc = proc;
        if (bInitialOwner) {
            o.u.mutex.ownerTid = me.tid;
            o.u.mutex.ownerProc = proc;
            o.u.mutex.recursion = 1;
            me.mayOwnMutex = true;
        }
        return true;
    });
}

extern "C" BOOL ReleaseMutex(HANDLE hMutex) {
    CheckTerminated();
    Resolved r;
    if (!Resolve(hMutex, &r, kMutex)) return FALSE;
    const uint32_t tid = CurrentTid();
    const uint32_t proc = MyProc();
    KernelLock lock;
    MutexState& m = Obj(r.object).u.mutex;
    // Both thread and process must match. A free mutex has owner 0, so releasing one that nobody
    // holds fails here too and the recursion count can't drop below zero.
    if (m.ownerTid != tid || m.ownerProc != proc) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    // A mutex taken three times needs three releases; only the last one clears the owner and lets
    // waiters try for it. lastProc is left in place.
    if (--m.recursion == 0) {
        m.ownerTid = 0;
        m.ownerProc = 0;
        Kick(lock, r.object);
    }
    return TRUE;
}

extern "C" HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG lInitialCount, LONG lMaximumCount,
                                   LPCWSTR lpName) {
    CheckTerminated();
    // An initial count of 0 is allowed and makes a semaphore with nothing to take until the first
    // release.
    if (lMaximumCount <= 0 || lInitialCount < 0 || lInitialCount > lMaximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateOrOpen(kSemaphore, lpName, kModeAny, [&](Object& o) {
        o.u.semaphore.count = lInitialCount;
        o.u.semaphore.maximum = lMaximumCount;
        return true;
    });
}

extern "C" BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount) {
    CheckTerminated();
    if (lReleaseCount <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Resolved r;
    if (!Resolve(hSemaphore, &r, kSemaphore)) return FALSE;
    KernelLock lock;
    SemaphoreState& sem = Obj(r.object).u.semaphore;
    // The sum is made in 64 bits because 1 + 2147483647 would overflow a LONG. A release is all or
    // nothing: with count 3 and maximum 5, releasing 3 gives 6, fails and leaves the count at 3.
    if (int64_t(sem.count) + lReleaseCount > sem.maximum) {
        SetLastError(ERROR_TOO_MANY_POSTS);
        return FALSE;
    }
    // Written before the addition and only on success, so a refused release leaves the caller's
    // variable alone.
    if (lpPreviousCount) *lpPreviousCount = sem.count;
    sem.count += lReleaseCount;
    Kick(lock, r.object);
    return TRUE;
}
