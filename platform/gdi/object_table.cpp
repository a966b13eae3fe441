#include "object_table.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "handset/errors.h"
#include "handset/gdi.h"

namespace hs::gdi {

namespace {

// Handles carry a slot and a generation, so that a handle of a deleted object names nothing even
// when its slot holds a new object. Slots start high enough that no handle looks like a small
// number (system colour brushes are COLOR_* + 1).
constexpr uintptr_t kSlotBase = 0x1000;
constexpr size_t kChunkBits = 10;
constexpr size_t kChunkSize = size_t(1) << kChunkBits;
constexpr size_t kMaxObjects = size_t(1) << 20;
constexpr size_t kChunks = kMaxObjects / kChunkSize;

// An entry's word: the low 29 bits of its generation, whether it holds a DC (whose lock the word
// is), and the lock's state.
constexpr uint32_t kFree = 0, kHeld = 1, kWaited = 2;  // held, and someone may be waiting
constexpr uint32_t kStateBits = 3;
constexpr uint32_t kHoldsDc = 4;
uint32_t WordBase(uint32_t generation, bool dc) {
    return generation << 3 | (dc ? kHoldsDc : 0);
}

// Why the DC lock needs no table lock:
// - Entries never move or go away: they sit in chunks that are allocated once, published by a
//   release store of the chunk's pointer and never freed, so any handle's entry can be read at
//   any time.
// - A locker takes the word by one compare-and-swap from "this handle's generation, holds a DC,
//   free" to "... held" (acquire). It succeeds only while the entry holds that DC.
// - Everything a lock holder reads (`raw`, `generation`, `owner`) is written either while the word
//   says "holds no DC" (Add, before its release store that makes the entry a DC's: no one can hold
//   the lock then) or by the holder of the lock (Erase, revoking). So the holder sees them
//   complete, and they do not change while it holds the lock.
// - Deleting a DC takes its lock first, then the table's; it moves the object out, bumps the
//   generation and stores "new generation, holds no DC, free", which lets go of the lock and makes
//   every later compare-and-swap with the old handle fail. Every waiter is woken and fails the
//   same way. The DC is destroyed after that, when no one can hold it.
// - Slot reuse: the word keeps only 29 bits of the generation, so after 2^29 reuses of a slot a
//   stale handle can take the lock of a new DC in that slot; the holder then compares the full
//   32-bit generation and lets go again.
// Lock order: a DC's lock before the table's lock (selections take the table's lock while their DC
// is locked). Add and Erase of other objects never wait for a DC's lock.
//
// Most DCs are only ever used by the thread that made them, and a compare-and-swap and an
// exchange a lock cost more than the rest of a small blit. So a DC's lock starts biased to its
// maker (`owner`): the owner takes it by storing its number in `inside` and then reading `owner`
// again, with no read-modify-write and no processor barrier; it lets go by storing 0. The first
// other thread to lock the DC revokes the bias for good: holding the word's lock, it stores 0 in
// `owner`, runs a process-wide barrier (membarrier: every thread of the process passes a full
// barrier before it returns), and then waits while `inside` is not 0. That is Dekker's exclusion
// with the owner's half of the barrier moved to the revoker: either the owner's store to `inside`
// is seen after the barrier (and the revoker waits for it to go), or the owner's later read of
// `owner` comes after the barrier and sees 0 (and it leaves, to take the word like everyone
// else). The owner wakes a revoker when, letting go, it finds `owner` changed. After that the
// owner locks through the word too; nobody takes the bias again. Deletion takes the word's lock,
// never the bias, so a DC's owner has been revoked before it goes. A holder tells how it took the
// lock by `inside` naming it (only the owner writes its own number there, and not while it holds
// the word). Thread numbers are never reused. Where the process-wide barrier is missing, no lock
// is biased.
struct Entry {
    std::atomic<uint32_t> word{0};
    std::atomic<uint32_t> owner{0};   // the thread the lock is biased to, 0 for none
    std::atomic<uint32_t> inside{0};  // the owner, while it holds the lock by its bias; else 0
    uint32_t generation = 1;
    GdiObject* raw = nullptr;  // object.get(), for lock holders
    std::shared_ptr<GdiObject> object;
    uint32_t selections = 0;
    bool stock = false;
    bool deletePending = false;
};

// The calling thread's number, never reused (0 is none).
__attribute__((tls_model("initial-exec"))) thread_local uint32_t t_thread = 0;
inline __attribute__((always_inline)) uint32_t ThisThread() {
    if (t_thread == 0) {
        static std::atomic<uint32_t> next{1};
        t_thread = next.fetch_add(1, std::memory_order_relaxed);
    }
    return t_thread;
}

// The process-wide barrier: registered once; where it cannot be, locks are not biased.
long Membarrier(int command) {
    return syscall(SYS_membarrier, command, 0, 0);
}
bool BarrierReady() {
    static const bool ready = [] {
        long commands = Membarrier(MEMBARRIER_CMD_QUERY);
        return commands > 0 && (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0 &&
               Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
    }();
    return ready;
}
void BarrierEveryThread() {
    if (Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0) return;
    // A child after fork starts unregistered.
    if (Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0 &&
        Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0) {
        return;
    }
    if (Membarrier(MEMBARRIER_CMD_GLOBAL) == 0) return;
    std::fputs("gdi: the process-wide barrier failed after it had worked\n", stderr);
    std::abort();  // the bias could not be revoked safely
}

bool IsDcType(const GdiObject& object) {
    DWORD type = object.ObjectType();
    return type == OBJ_DC || type == OBJ_MEMDC;
}

class Table {
public:
    HGDIOBJ Add(std::shared_ptr<GdiObject> object, bool stock) {
        if (!object) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        const bool dc = IsDcType(*object);
        std::lock_guard<std::mutex> guard(lock_);
        if (live_ >= kMaxObjects) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        uint32_t slot;
        if (!free_.empty()) {
            slot = free_.back();
            free_.pop_back();
        } else {
            slot = uint32_t(size_);
            if (slot % kChunkSize == 0)
                chunks_[slot / kChunkSize].store(new Entry[kChunkSize], std::memory_order_release);
            ++size_;
        }
        Entry& e = *At(slot);
        e.raw = object.get();
        e.object = std::move(object);
        e.selections = 0;
        e.stock = stock;
        e.deletePending = false;
        if (dc) {
            e.owner.store(BarrierReady() ? ThisThread() : 0, std::memory_order_relaxed);
            e.word.store(WordBase(e.generation, true), std::memory_order_release);
        }
        if (!stock) ++live_;
        return Encode(slot, e.generation);
    }

    std::shared_ptr<GdiObject> Lookup(HGDIOBJ handle) {
        std::lock_guard<std::mutex> guard(lock_);
        Entry* e = Find(handle);
        return e ? e->object : nullptr;
    }

    bool IsStock(HGDIOBJ handle) {
        std::lock_guard<std::mutex> guard(lock_);
        Entry* e = Find(handle);
        return e && e->stock;
    }

    void Retain(HGDIOBJ handle) {
        std::lock_guard<std::mutex> guard(lock_);
        if (Entry* e = Find(handle)) ++e->selections;
    }

    bool RetainExclusive(HGDIOBJ handle) {
        std::lock_guard<std::mutex> guard(lock_);
        Entry* e = Find(handle);
        if (!e) return false;
        if (e->stock) return true;  // the 1 x 1 default bitmap sits in every new memory DC
        if (e->selections != 0) return false;
        e->selections = 1;
        return true;
    }

    void Release(HGDIOBJ handle) {
        std::shared_ptr<GdiObject> dropped;  // destroyed outside the lock
        std::lock_guard<std::mutex> guard(lock_);
        Entry* e = Find(handle);
        if (!e || e->selections == 0) return;
        if (--e->selections == 0 && e->deletePending) dropped = Erase(*e, handle);
    }

    Deletion Delete(HGDIOBJ handle, bool defer) {
        std::shared_ptr<GdiObject> dropped;
        // A DC goes only when no one draws with it: its lock first (the lock order).
        DcLock dc(handle, true);
        const bool isDc = dc.object() != nullptr;
        std::lock_guard<std::mutex> guard(lock_);
        Entry* e = Find(handle);
        if (!e) return Deletion::Invalid;
        if (e->stock) return Deletion::Stock;
        if (e->selections != 0) {
            if (!defer) return Deletion::Refused;
            e->deletePending = true;
            return Deletion::Deferred;
        }
        if (isDc) dc.Release();  // Erase lets go of it
        dropped = Erase(*e, handle);
        return Deletion::Deleted;
    }

    size_t Live() {
        std::lock_guard<std::mutex> guard(lock_);
        return live_;
    }

    // Any time, without the lock: the entry a handle's slot names, or null.
    __attribute__((always_inline)) Entry* EntryOf(HGDIOBJ handle, uint32_t* generation) const {
        uintptr_t v = reinterpret_cast<uintptr_t>(handle);
        if ((v & 0xF) != 0) return nullptr;
        uintptr_t low = (v & 0xFFFFFFFFu) >> 4;
        if (low < kSlotBase || low - kSlotBase >= kMaxObjects) return nullptr;
        size_t slot = low - kSlotBase;
        Entry* chunk = chunks_[slot / kChunkSize].load(std::memory_order_acquire);
        if (!chunk) return nullptr;
        *generation = uint32_t(v >> 32);
        return &chunk[slot % kChunkSize];
    }

private:
    static HGDIOBJ Encode(uint32_t slot, uint32_t generation) {
        return reinterpret_cast<HGDIOBJ>((uintptr_t(generation) << 32) |
                                         ((uintptr_t(slot) + kSlotBase) << 4));
    }

    Entry* At(size_t slot) {
        return &chunks_[slot / kChunkSize].load(std::memory_order_relaxed)[slot % kChunkSize];
    }

    // With the table's lock held.
    Entry* Find(HGDIOBJ handle) {
        uint32_t generation;
        Entry* e = EntryOf(handle, &generation);
        if (!e || !e->object || e->generation != generation) return nullptr;
        return e;
    }

    // With the table's lock held, and the DC's lock when the entry holds a DC.
    std::shared_ptr<GdiObject> Erase(Entry& e, HGDIOBJ handle) {
        uintptr_t v = reinterpret_cast<uintptr_t>(handle);
        size_t slot = ((v & 0xFFFFFFFFu) >> 4) - kSlotBase;
        std::shared_ptr<GdiObject> object = std::move(e.object);
        e.object.reset();
        e.raw = nullptr;
        e.owner.store(0, std::memory_order_relaxed);  // revoked already when it held a DC
        if (++e.generation == 0) e.generation = 1;
        // Wakes every waiter, whatever the state said: a waiter woken by the last unlock may not
        // have marked the word again, and it leaves now without waking the others. (seq_cst, as
        // every store that may have to wake someone: a waiter counts itself and then looks at
        // the word, the store looks at the count after storing.)
        const bool dc = e.word.exchange(WordBase(e.generation, false), std::memory_order_seq_cst) & kHoldsDc;
        if (dc) e.word.notify_all();
        free_.push_back(uint32_t(slot));
        --live_;
        return object;
    }

    std::mutex lock_;
    std::atomic<Entry*> chunks_[kChunks] = {};
    size_t size_ = 0;  // slots handed out so far
    std::vector<uint32_t> free_;
    size_t live_ = 0;
};

inline __attribute__((always_inline)) Table& TheTable() {
    static Table* table = new Table;  // objects may outlive static destruction order
    return *table;
}

}  // namespace

HGDIOBJ AddObject(std::shared_ptr<GdiObject> object) {
    return TheTable().Add(std::move(object), false);
}

std::shared_ptr<GdiObject> LookupObject(HGDIOBJ handle) {
    auto object = TheTable().Lookup(handle);
    if (!object) SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

HGDIOBJ AddStockObject(std::shared_ptr<GdiObject> object) {
    return TheTable().Add(std::move(object), true);
}
bool IsStockObject(HGDIOBJ handle) {
    return TheTable().IsStock(handle);
}
void RetainSelection(HGDIOBJ handle) {
    TheTable().Retain(handle);
}
void ReleaseSelection(HGDIOBJ handle) {
    TheTable().Release(handle);
}
bool RetainExclusiveSelection(HGDIOBJ handle) {
    return TheTable().RetainExclusive(handle);
}
Deletion DeleteFromTable(HGDIOBJ handle, bool deferWhenSelected) {
    return TheTable().Delete(handle, deferWhenSelected);
}
size_t LiveObjectCount() {
    return TheTable().Live();
}

// ---------------------------------------------------------------------------------------------
// DC locks

namespace {

#define HS_INLINE inline __attribute__((always_inline))

HS_INLINE void UnlockWord(std::atomic<uint32_t>& word) {
    // Only the state bits change while the lock is held (a waiter marks itself).
    uint32_t base = word.load(std::memory_order_relaxed) & ~kStateBits;
    if ((word.exchange(base | kFree, std::memory_order_seq_cst) & kStateBits) == kWaited) word.notify_one();
}

__attribute__((noinline)) void WakeRevoker(Entry& e) {
    // The revoker counts itself as a waiter and then reads `inside`; the store of 0 must be seen
    // before the count is read.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    e.inside.notify_all();
}

HS_INLINE void LeaveBiased(Entry& e, uint32_t me) {
    e.inside.store(0, std::memory_order_release);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (e.owner.load(std::memory_order_relaxed) != me) WakeRevoker(e);
}

// The owner's way in; false when the lock is not (or no longer) biased to this thread.
HS_INLINE bool EnterBiased(Entry& e, uint32_t me) {
    if (e.owner.load(std::memory_order_relaxed) != me) return false;
    e.inside.store(me, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);  // the revoker's barrier orders the rest
    if (e.owner.load(std::memory_order_relaxed) == me) return true;
    LeaveBiased(e, me);
    return false;
}

// With the word's lock held: the owner, if any, is out and stays out. May wait for it.
void Revoke(Entry& e, uint32_t owner, uint32_t me) {
    e.owner.store(0, std::memory_order_relaxed);
    if (owner == me) return;  // this thread is not inside
    BarrierEveryThread();
    for (uint32_t in; (in = e.inside.load(std::memory_order_acquire)) != 0;) {
        e.inside.wait(in, std::memory_order_acquire);
    }
}

// The way through the word: free, take it as held. Otherwise (when it may wait) mark it waited,
// sleep while it stays so, and take it as waited (others may still be asleep), until it names
// another generation or no DC. Then the bias, if any, is revoked.
__attribute__((noinline)) LockOutcome TakeWord(Entry& e, uint32_t generation, bool wait, uint32_t me) {
    const uint32_t base = WordBase(generation, true);
    uint32_t seen = base | kFree;
    if (!e.word.compare_exchange_strong(seen, base | kHeld, std::memory_order_acquire,
                                        std::memory_order_relaxed)) {
        for (;;) {
            if ((seen & ~kStateBits) != base) return LockOutcome::Invalid;
            if (!wait) return LockOutcome::Busy;
            const uint32_t state = seen & kStateBits;
            if (state == kFree) {
                if (e.word.compare_exchange_weak(seen, base | kWaited, std::memory_order_acquire,
                                                 std::memory_order_relaxed)) {
                    break;
                }
                continue;
            }
            if (state == kHeld &&
                !e.word.compare_exchange_weak(seen, base | kWaited, std::memory_order_relaxed)) {
                continue;
            }
            e.word.wait(base | kWaited, std::memory_order_relaxed);
            seen = e.word.load(std::memory_order_relaxed);
        }
    }
    if (e.generation != generation) {
        UnlockWord(e.word);
        return LockOutcome::Invalid;
    }
    if (const uint32_t owner = e.owner.load(std::memory_order_relaxed)) {
        if (!wait && owner != me) {  // revoking may wait for the owner
            UnlockWord(e.word);
            return LockOutcome::Busy;
        }
        Revoke(e, owner, me);
    }
    return LockOutcome::Locked;
}

// Takes the lock of the DC a handle names: by the bias where it may, or by the word.
HS_INLINE LockedDc Take(HGDIOBJ handle, bool wait, bool mayUseBias) {
    uint32_t generation;
    Entry* e = TheTable().EntryOf(handle, &generation);
    if (!e) return {nullptr, LockOutcome::Invalid};
    const uint32_t me = ThisThread();
    if (mayUseBias && EnterBiased(*e, me)) {
        // The bias is this thread's: the entry holds the DC it gave this thread, or a later one.
        if ((e->word.load(std::memory_order_relaxed) & ~kStateBits) == WordBase(generation, true) &&
            e->generation == generation) {
            return {e->raw, LockOutcome::Locked};
        }
        LeaveBiased(*e, me);
        return {nullptr, LockOutcome::Invalid};
    }
    LockOutcome outcome = TakeWord(*e, generation, wait, me);
    return {outcome == LockOutcome::Locked ? e->raw : nullptr, outcome};
}

}  // namespace

GdiObject* LockDc(HGDIOBJ handle, bool toDelete) {
    return Take(handle, true, !toDelete).object;
}

LockedDc TryLockDc(HGDIOBJ handle) {
    return Take(handle, false, true);
}

// Lets go the way Take took it.
void UnlockDc(HGDIOBJ handle) {
    uint32_t generation;
    Entry* e = TheTable().EntryOf(handle, &generation);
    if (!e) return;
    const uint32_t me = ThisThread();
    if (e->inside.load(std::memory_order_relaxed) == me) {
        LeaveBiased(*e, me);
    } else {
        UnlockWord(e->word);
    }
}

}  // namespace hs::gdi
