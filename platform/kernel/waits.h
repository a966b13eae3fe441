// Waiting: waiter records in the shared region, one wait block per object waited for, linked on
// the object oldest first. Whoever changes an object lets the waiters go that it can now satisfy
// (handing a mutex, a semaphore count or an auto-reset signal straight to the waiter) and wakes
// each on the futex word of its own record. All but WaitForTargets run under the kernel lock.
#pragma once

#include <cstdint>

#include "futex.h"
#include "handset/base.h"
#include "section.h"

namespace hs::kernel {

// Who would own a mutex: a thread (tid) of a process slot (slot + 1).
struct Owner {
    uint32_t tid;
    uint32_t proc;
};

bool Ready(const Object& o, uint8_t mode, const Owner& who);
// Takes what a wait takes: an auto-reset event's signal, a semaphore count, the mutex. Returns
// kResultAbandoned when the mutex's last owner died holding it.
uint32_t Consume(KernelLock& lock, uint32_t object, uint8_t mode, const Owner& who);
// The object changed: lets go every waiter it can now satisfy, oldest first.
void Kick(KernelLock& lock, uint32_t object);
// Ends a wait with this result and wakes its thread.
void Complete(KernelLock& lock, uint32_t waiter, uint32_t result);
// A waiter of a process that ended: unlinked and freed, nobody to wake.
void DiscardWaiter(uint32_t waiter);
// For rebuilding the tables.
void RelinkWaiter(uint32_t waiter);
void UnlinkBlocksOn(uint32_t waiter, uint32_t object);

// The owner ended without releasing: the next owner is told WAIT_ABANDONED.
void AbandonMutex(KernelLock& lock, uint32_t object);
// The mutexes of one thread (tid), or of every thread (tid 0), of process slot `proc`.
void AbandonMutexesOf(KernelLock& lock, uint32_t proc, uint32_t tid);

struct WaitTarget {
    uint32_t object;
    uint32_t gen;
    uint8_t mode;
};
// The platform's wait for any one of `count` targets: takes the first (lowest index) that can be
// taken, else blocks without using the CPU until one can, the time-out passes or the thread is
// terminated (it then ends here). Returns WAIT_OBJECT_0 + i, WAIT_ABANDONED_0 + i, WAIT_TIMEOUT,
// or WAIT_FAILED with the last error set. No targets: a terminable sleep.
DWORD WaitForTargets(const WaitTarget* targets, uint32_t count, DWORD milliseconds);
// The same against a deadline; `mayBlock` false only polls.
DWORD WaitUntil(const WaitTarget* targets, uint32_t count, const Deadline& deadline, bool mayBlock);

}  // namespace hs::kernel
