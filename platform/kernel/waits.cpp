/*
 * Puts threads to sleep until one of several kernel objects can be taken, and hands objects over
 * to the sleepers. WaitUntil first tries to take a target under the kernel lock; failing that, it
 * links one block per target on the objects and sleeps on its record's futex word. Code that
 * changes an object calls Kick, which takes the object for the oldest waiter that can have it and
 * ends that wait through Complete. The woken thread then reads its result and frees the record.
 * Records and objects refer to each other by number, with 0 for none.
 */
#include "waits.h"

#include "futex.h"
#include "handset/errors.h"
#include "handset/host/kernel.h"
#include "handset/kernel.h"
#include "objects.h"
#include "process_table.h"
#include "thread_record.h"

namespace hs::kernel {

namespace {
// Waiter numbers start at 1, so 0 must be ruled out before the call.
Waiter& Rec(uint32_t waiter) {
    return Shared().waiters[waiter - 1];
}
// Block numbers run through all the waiters' blocks in one sequence from 1. If a waiter had 4
// blocks, block 6 would be waiter (6 - 1) / 4 + 1 = 2, index (6 - 1) % 4 = 1, and BlockId(2, 1)
// gives 4 + 1 + 1 = 6 again.
uint32_t WaiterOf(uint32_t block) {
    return (block - 1) / kBlocksPerWaiter + 1;
}
uint32_t IndexOf(uint32_t block) {
    return (block - 1) % kBlocksPerWaiter;
}
uint32_t BlockId(uint32_t waiter, uint32_t index) {
    return (waiter - 1) * kBlocksPerWaiter + index + 1;
}
WaitBlock& Block(uint32_t block) {
    return Rec(WaiterOf(block)).blocks[IndexOf(block)];
}

// Appends at the tail, which keeps the object's list oldest first. The block's object must be set
// before the call, as it names the list.
void LinkBlock(uint32_t block) {
    WaitBlock& b = Block(block);
    Object& o = Obj(b.object);
    b.next = 0;
    b.prev = o.waitTail;
    if (o.waitTail) {
        Block(o.waitTail).next = block;
    } else {
        o.waitHead = block;
    }
    o.waitTail = block;
}

// A missing neighbour means the block was the head or the tail, so the object's own link moves
// instead. Clearing b.object marks the block as unlinked; UnlinkAll and CollectWatches skip such
// blocks, so a second pass does no harm.
void UnlinkBlock(uint32_t block) {
    WaitBlock& b = Block(block);
    Object& o = Obj(b.object);
    if (b.prev) {
        Block(b.prev).next = b.next;
    } else {
        o.waitHead = b.next;
    }
    if (b.next) {
        Block(b.next).prev = b.prev;
    } else {
        o.waitTail = b.prev;
    }
    b.next = b.prev = 0;
    b.object = 0;
}

void UnlinkAll(uint32_t waiter) {
    Waiter& w = Rec(waiter);
    for (uint32_t i = 0; i < w.count; ++i) {
        if (w.blocks[i].object) UnlinkBlock(BlockId(waiter, i));
    }
}

void ForgetOnThread(uint32_t waiter) {
    Waiter& w = Rec(waiter);
    if (!w.thread) return;
    Object& t = Obj(w.thread);
    // The thread's object may have been freed and its slot used again, so the link is cleared only
    // if it is still a thread that names this waiter.
    if (t.kind == kThread && t.u.thread.waiter == waiter) t.u.thread.waiter = 0;
}

// Takes a freed record first and a fresh one only when the free list is empty. Returns 0 when all
// kMaxWaiters are in use. A reused record keeps old contents, so the caller fills in every field
// it relies on.
uint32_t AllocWaiter() {
    Section& s = Shared();
    uint32_t waiter = s.waiterFree;
    if (waiter) {
        s.waiterFree = Rec(waiter).nextFree;
    } else if (s.waiterHigh < kMaxWaiters) {
        waiter = ++s.waiterHigh;
    } else {
        return 0;
    }
    return waiter;
}

// The blocks must be unlinked first: with count at 0 nothing would find them again, and the
// objects' lists would still lead into a freed record.
void FreeWaiter(uint32_t waiter) {
    Section& s = Shared();
    Waiter& w = Rec(waiter);
    w.state = kWaiterFree;
    w.count = 0;
    w.nextFree = s.waiterFree;
    s.waiterFree = waiter;
}

// The mutex went to a thread of another process than before: waiters of other processes must
// watch the new owner's process, so they are woken to look again.
void AskOthersToRecheck(KernelLock& lock, uint32_t object, uint32_t newProc) {
    for (uint32_t b = Obj(object).waitHead; b; b = Block(b).next) {
        Waiter& w = Rec(WaiterOf(b));
        // Only a word that still says asleep is changed. A finished wait keeps kWordDone, and one
        // already told to look again needs no second wake-up.
        if (w.proc == newProc || __atomic_load_n(&w.word, __ATOMIC_RELAXED) != kWordAsleep) continue;
        __atomic_store_n(&w.word, kWordRecheck, __ATOMIC_RELEASE);
        lock.WakeLater(&w.word);
    }
}

struct WatchList {
    WatchRequest items[kMaxProcesses];
    size_t count = 0;
};

// Gathers, under the lock, the processes whose end matters to this wait. WaitUntil passes the list
// to WatchProcesses after it has let go of the lock.
void CollectWatches(uint32_t waiter, uint32_t myProc, WatchList* list) {
    Waiter& w = Rec(waiter);
    list->count = 0;
    for (uint32_t i = 0; i < w.count; ++i) {
        if (w.blocks[i].object) {
            AddWatchFor(w.blocks[i].object, w.blocks[i].mode, myProc, list->items, &list->count,
                        kMaxProcesses);
        }
    }
}
}  // namespace

// Only tests and changes nothing; Consume does the taking. A mutex counts as ready for the thread
// that already owns it, which is what allows recursive waits.
bool Ready(const Object& o, uint8_t mode, const Owner& who) {
    switch (o.kind) {
        case kEvent:
            return o.u.event.signalled != 0;
        case kMutex:
            return o.u.mutex.ownerTid == 0 ||
                   (o.u.mutex.ownerTid == who.tid && o.u.mutex.ownerProc == who.proc);
        case kSemaphore:
            return o.u.semaphore.count > 0;
        case kThread:
            return o.u.thread.ended != 0;
        case kProcess:
            return o.u.process.ended != 0;
        case kQueue: {
            const QueueState& q = o.u.queue;
            bool data = q.count > 0;
            // A limit of 0 means no limit. With a limit of 4, a queue holding 3 messages has room
            // and one holding 4 has not.
            bool room = q.maxMessages == 0 || q.count < q.maxMessages;
            bool breaks = (q.flags & MSGQUEUE_ALLOW_BROKEN) == 0;
            switch (mode) {
                case kModeRead:
                    return data;
                case kModeWrite:
                    return room;
                case kModeReadOp:
                    // The Op modes are also ready when the other side is gone, so that a blocked
                    // read or write ends instead of waiting for nobody. MSGQUEUE_ALLOW_BROKEN
                    // turns this off.
                    return data || (breaks && q.writers == 0);
                case kModeWriteOp:
                    return room || (breaks && q.readers == 0);
                default:
                    return false;
            }
        }
        default:
            return false;
    }
}

// Call it only after Ready said yes, under the same hold of the lock: the semaphore count, for
// one, is lowered without another test.
uint32_t Consume(KernelLock& lock, uint32_t object, uint8_t mode, const Owner& who) {
    Object& o = Obj(object);
    switch (o.kind) {
        case kEvent:
            if (!o.u.event.manualReset) o.u.event.signalled = 0;
            return 0;
        case kSemaphore:
            --o.u.semaphore.count;
            return 0;
        case kMutex: {
            MutexState& m = o.u.mutex;
            if (m.ownerTid == who.tid && m.ownerProc == who.proc) {
                ++m.recursion;
                return 0;
            }
            m.ownerTid = who.tid;
            m.ownerProc = who.proc;
            m.recursion = 1;
            // The flag is cleared as it is handed out, so only the first owner after the
            // abandonment is told.
            uint32_t flag = m.abandoned ? kResultAbandoned : 0;
            m.abandoned = 0;
            if (m.lastProc != who.proc) {
                m.lastProc = who.proc;
                AskOthersToRecheck(lock, object, who.proc);
            }
            return flag;
        }
        default:
            // Ended threads and processes and queues lose nothing to a wait, so they stay ready
            // for the other waiters too.
            return 0;
    }
}

// Each round serves one waiter, and the loop ends when a full pass finds none to serve. A
// semaphore with count 2 and three plain waiters lets the two oldest go, then finds the count at 0
// and leaves the third asleep.
void Kick(KernelLock& lock, uint32_t object) {
    for (;;) {
        Object& o = Obj(object);
        uint32_t b = o.waitHead;
        for (; b; b = Block(b).next) {
            Waiter& w = Rec(WaiterOf(b));
            Owner who{w.tid, w.proc};
            if (w.state != kWaiterWaiting || !Ready(o, Block(b).mode, who)) continue;
            uint32_t flag = Consume(lock, object, Block(b).mode, who);
            // The result is the index of the block with the abandoned flag ORed in, the same form
            // WaitUntil builds when it need not sleep.
            Complete(lock, WaiterOf(b), IndexOf(b) | flag);
            break;  // the list changed: start again from the oldest
        }
        if (!b) return;
    }
}

void Complete(KernelLock& lock, uint32_t waiter, uint32_t result) {
    Waiter& w = Rec(waiter);
    // The first result stands: a wait that has already ended ignores later ones.
    if (w.state != kWaiterWaiting) return;
    UnlinkAll(waiter);
    ForgetOnThread(waiter);
    w.result = result;
    w.state = kWaiterDone;
    // Stored last, after the result and the state, because the sleeper leaves its loop as soon as
    // it sees this value.
    __atomic_store_n(&w.word, kWordDone, __ATOMIC_RELEASE);
    lock.WakeLater(&w.word);
}

void DiscardWaiter(uint32_t waiter) {
    UnlinkAll(waiter);
    ForgetOnThread(waiter);
    FreeWaiter(waiter);
}

// LinkBlock overwrites the old links, so only the block's object number has to be right. Blocks
// whose object is out of range or free are cleared. The order of the calls becomes the order of
// waiting.
void RelinkWaiter(uint32_t waiter) {
    Waiter& w = Rec(waiter);
    for (uint32_t i = 0; i < w.count; ++i) {
        WaitBlock& b = w.blocks[i];
        if (!b.object) continue;
        if (b.object > Shared().objectHigh || Obj(b.object).kind == kFree) {
            b.object = 0;
            continue;
        }
        LinkBlock(BlockId(waiter, i));
    }
}

// A wait may name the same object more than once, so the search goes on after a match. The wait
// itself goes on with its other blocks.
void UnlinkBlocksOn(uint32_t waiter, uint32_t object) {
    Waiter& w = Rec(waiter);
    for (uint32_t i = 0; i < w.count; ++i) {
        if (w.blocks[i].object == object) UnlinkBlock(BlockId(waiter, i));
    }
}

void AbandonMutex(KernelLock& lock, uint32_t object) {
    MutexState& m = Obj(object).u.mutex;
    m.ownerTid = 0;
    m.ownerProc = 0;
    m.recursion = 0;
    m.abandoned = 1;
    // If someone waits, the oldest gets the mutex here together with the flag. If not, the flag
    // stays for whoever takes it next.
    Kick(lock, object);
}

void AbandonMutexesOf(KernelLock& lock, uint32_t proc, uint32_t tid) {
    Section& s = Shared();
    for (uint32_t i = 1; i <= s.objectHigh; ++i) {
        const Object& o = Obj(i);
        if (o.kind != kMutex || o.u.mutex.ownerTid == 0 || o.u.mutex.ownerProc != proc) continue;
        if (tid == 0 || o.u.mutex.ownerTid == tid) AbandonMutex(lock, i);
    }
}

DWORD WaitForTargets(const WaitTarget* targets, uint32_t count, DWORD milliseconds) {
    // A time-out of 0 only polls: it takes what is ready or returns WAIT_TIMEOUT without using a
    // waiter record.
    return WaitUntil(targets, count, Deadline::AfterMs(milliseconds), milliseconds != 0);
}

DWORD WaitUntil(const WaitTarget* targets, uint32_t count, const Deadline& deadline, bool mayBlock) {
    CheckTerminated();
    ThreadRecord& me = CurrentThread();
    const uint32_t myProc = MyProc();
    const Owner who{me.tid, myProc};
    uint32_t waiter = 0;
    WatchList watches;
    {
        KernelLock lock;
        // All targets are checked before any is taken, so a failing call changes none of them. The
        // generation catches an object number that has been given to a new object.
        for (uint32_t i = 0; i < count; ++i) {
            if (!Alive(targets[i].object, targets[i].gen)) {
                SetLastError(ERROR_INVALID_HANDLE);
                return WAIT_FAILED;
            }
        }
        // A process that died is only noticed by a watcher thread some time later: a wait that
        // must answer now looks for itself (a trylock of its life lock).
        for (uint32_t i = 0; i < count; ++i) {
            const Object& o = Obj(targets[i].object);
            if (o.kind == kProcess && !o.u.process.ended && o.u.process.proc) {
                ReapIfDead(lock, o.u.process.proc);
            } else if (o.kind == kMutex && o.u.mutex.ownerProc && o.u.mutex.ownerProc != myProc) {
                ReapIfDead(lock, o.u.mutex.ownerProc);
            }
        }
        // A separate loop, because reaping a dead process above can make a target with a lower
        // index ready.
        for (uint32_t i = 0; i < count; ++i) {
            const Object& o = Obj(targets[i].object);
            // Set even if the mutex cannot be had now, since Kick may make this thread the owner
            // while it sleeps.
            if (o.kind == kMutex) me.mayOwnMutex = true;
            if (Ready(o, targets[i].mode, who)) {
                return WAIT_OBJECT_0 + (i | Consume(lock, targets[i].object, targets[i].mode, who));
            }
        }
        if (!mayBlock || deadline.Passed()) return WAIT_TIMEOUT;
        waiter = AllocWaiter();
        if (!waiter) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return WAIT_FAILED;
        }
        // The record is filled and linked under the same hold of the lock as the test above, so no
        // change to an object can slip in between unseen. There must be no more targets than a
        // waiter has blocks.
        Waiter& w = Rec(waiter);
        w.word = kWordAsleep;
        w.state = kWaiterWaiting;
        w.result = 0;
        w.tid = me.tid;
        w.proc = myProc;
        w.thread = me.object;
        w.count = count;
        for (uint32_t i = 0; i < count; ++i) {
            w.blocks[i] = WaitBlock{targets[i].object, 0, 0, targets[i].mode, {}};
            LinkBlock(BlockId(waiter, i));
        }
        if (me.object && Alive(me.object, me.objectGen)) {
            ThreadState& t = Obj(me.object).u.thread;
            // Lets code that has only the thread's object find the wait it is in.
            t.waiter = waiter;
            if (t.control & 1) Complete(lock, waiter, kResultAborted);  // terminated since the check above
        }
        CollectWatches(waiter, myProc, &watches);
    }
    WatchProcesses(watches.items, watches.count);

    Waiter& w = Rec(waiter);
    for (;;) {
        uint32_t word = __atomic_load_n(&w.word, __ATOMIC_ACQUIRE);
        if (word == kWordDone) break;
        if (word == kWordRecheck) {
            {
                KernelLock lock;
                // The wait ended in the meantime. Its word now says done, so the next turn leaves
                // the loop.
                if (w.state != kWaiterWaiting) continue;
                __atomic_store_n(&w.word, kWordAsleep, __ATOMIC_RELAXED);
                CollectWatches(waiter, myProc, &watches);
            }
            WatchProcesses(watches.items, watches.count);
            continue;
        }
        // The futex sleeps only while the word still says asleep, so a change made just before the
        // call is not missed.
        if (!FutexWait(&w.word, kWordAsleep, deadline, FutexScope::Shared)) break;
    }
    uint32_t result;
    {
        KernelLock lock;
        // The state decides, not the way the loop ended. If the time ran out just as Kick handed
        // over a mutex or a count, that result is kept; reporting a time-out would lose what was
        // taken.
        if (w.state == kWaiterWaiting) {
            UnlinkAll(waiter);
            ForgetOnThread(waiter);
            result = WAIT_TIMEOUT;
        } else {
            result = w.result;
        }
        // Comes after the result is copied, as another thread may get the record once the lock is
        // free.
        FreeWaiter(waiter);
    }
    // Ends the thread only here, with the lock released and the waiter record given back.
    if (result == kResultAborted) EndThread();
    if (result == kResultFailed) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return result;
}

}  // namespace hs::kernel
