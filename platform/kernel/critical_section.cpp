// Critical sections: an in-process, recursive lock on a futex word of the caller's structure.
#include "futex.h"
#include "handset/host/kernel.h"
#include "handset/kernel.h"
#include "thread_record.h"

using hs::kernel::CurrentTid;
using hs::kernel::Deadline;
using hs::kernel::FutexScope;

namespace {
// Implements the lock with one futex word and an owner that re-enters by counting. A free lock is
// taken with a single compare-and-exchange, and the kernel is entered only when the word says
// Contended. Enter and TryEnter record the owner after they have the word, and Leave clears the
// owner before it gives the word up.
enum : uint32_t { kFree = 0, kHeld = 1, kContended = 2 };

bool Owns(LPCRITICAL_SECTION cs, DWORD me) {
    // Relaxed is enough: only the thread itself stores its own id here, so a stale value can never
    // look like its own.
    return __atomic_load_n(&cs->OwnerThread, __ATOMIC_RELAXED) == me;
}

void Own(LPCRITICAL_SECTION cs, DWORD me) {
    __atomic_store_n(&cs->OwnerThread, me, __ATOMIC_RELAXED);
    cs->RecursionCount = 1;
}
}  // namespace

extern "C" void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    if (lpCriticalSection) *lpCriticalSection = CRITICAL_SECTION{};
}

extern "C" void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    if (lpCriticalSection) *lpCriticalSection = CRITICAL_SECTION{};
}

extern "C" void EnterCriticalSection(LPCRITICAL_SECTION cs) {
    if (hs::kernel::TerminationAsked()) hs::kernel::CheckTerminated();
    const DWORD me = CurrentTid();
    if (Owns(cs, me)) {
        ++cs->RecursionCount;
        return;
    }
    uint32_t state = kFree;
    if (!__atomic_compare_exchange_n(&cs->LockWord, &state, kHeld, false, __ATOMIC_ACQUIRE,
                                     __ATOMIC_RELAXED)) {
        // Marks the lock Contended before sleeping, so that the holder knows to wake someone. If
        // the exchange returns Free, the holder left in between and the lock is taken.
        if (state != kContended) state = __atomic_exchange_n(&cs->LockWord, kContended, __ATOMIC_ACQUIRE);
        while (state != kFree) {
            hs::kernel::FutexWait(&cs->LockWord, kContended, Deadline{}, FutexScope::Private);
            // Takes the lock as Contended, not Held, because other threads may still be asleep. At
            // worst this costs one wake with nobody waiting.
            state = __atomic_exchange_n(&cs->LockWord, kContended, __ATOMIC_ACQUIRE);
        }
    }
    Own(cs, me);
}

extern "C" BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
    const DWORD me = CurrentTid();
    if (Owns(cs, me)) {
        ++cs->RecursionCount;
        return TRUE;
    }
    uint32_t state = kFree;
    if (!__atomic_compare_exchange_n(&cs->LockWord, &state, kHeld, false, __ATOMIC_ACQUIRE,
                                     __ATOMIC_RELAXED)) {
        return FALSE;
    }
    Own(cs, me);
    return TRUE;
}

// A thread that does not own it leaves it as it is.
extern "C" void LeaveCriticalSection(LPCRITICAL_SECTION cs) {
    if (!Owns(cs, CurrentTid()) || --cs->RecursionCount != 0) return;
    // Cleared before the word is released; afterwards it could wipe out the id of the next owner.
    __atomic_store_n(&cs->OwnerThread, DWORD(0), __ATOMIC_RELAXED);
    if (__atomic_exchange_n(&cs->LockWord, kFree, __ATOMIC_RELEASE) == kContended) {
        hs::kernel::FutexWake(&cs->LockWord, 1, FutexScope::Private);
    }
}
