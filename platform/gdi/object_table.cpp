#include "object_table.h"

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
// - Everything a lock holder reads (`raw`, `generation`) is written either while the word says
//   "holds no DC" (Add, before its release store that makes the entry a DC's: no one can hold the
//   lock then) or by the holder of the lock (Erase). So the holder sees them complete, and they do
//   not change while it holds the lock.
// - Deleting a DC takes its lock first, then the table's; it moves the object out, bumps the
//   generation and stores "new generation, holds no DC, free" with release, which lets go of the
//   lock and makes every later compare-and-swap with the old handle fail. Waiters are woken and
//   fail the same way. The DC is destroyed after that, when no one can hold it.
// - Slot reuse: the word keeps only 29 bits of the generation, so after 2^29 reuses of a slot a
//   stale handle can take the lock of a new DC in that slot; the holder then compares the full
//   32-bit generation and lets go again.
// Lock order: a DC's lock before the table's lock (selections take the table's lock while their DC
// is locked). Add and Erase of other objects never wait for a DC's lock.
struct Entry {
    std::atomic<uint32_t> word{0};
    uint32_t generation = 1;
    GdiObject* raw = nullptr;  // object.get(), for lock holders
    std::shared_ptr<GdiObject> object;
    uint32_t selections = 0;
    bool stock = false;
    bool deletePending = false;
};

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
        if (dc) e.word.store(WordBase(e.generation, true), std::memory_order_release);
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
        DcLock dc;
        bool isDc = dc.Lock(handle);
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
    Entry* EntryOf(HGDIOBJ handle, uint32_t* generation) const {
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

Table& TheTable() {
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
// DcLock

namespace {

void UnlockWord(std::atomic<uint32_t>& word) {
    // Only the state bits change while the lock is held (a waiter marks itself).
    uint32_t base = word.load(std::memory_order_relaxed) & ~kStateBits;
    if ((word.exchange(base | kFree, std::memory_order_seq_cst) & kStateBits) == kWaited) word.notify_one();
}

}  // namespace

DcLock::Outcome DcLock::TryLock(HGDIOBJ handle) {
    Unlock();
    uint32_t generation;
    Entry* e = TheTable().EntryOf(handle, &generation);
    if (!e) return Outcome::Invalid;
    const uint32_t base = WordBase(generation, true);
    uint32_t seen = base | kFree;
    if (!e->word.compare_exchange_strong(seen, base | kHeld, std::memory_order_acquire,
                                         std::memory_order_relaxed)) {
        return (seen & ~kStateBits) == base ? Outcome::Busy : Outcome::Invalid;
    }
    if (e->generation != generation) {
        UnlockWord(e->word);
        return Outcome::Invalid;
    }
    word_ = &e->word;
    object_ = e->raw;
    return Outcome::Locked;
}

bool DcLock::Lock(HGDIOBJ handle) {
    Unlock();
    uint32_t generation;
    Entry* e = TheTable().EntryOf(handle, &generation);
    if (!e) return false;
    const uint32_t base = WordBase(generation, true);
    uint32_t seen = base | kFree;
    // Free: take it as held. Otherwise mark it waited, sleep while it stays so, and take it as
    // waited (others may still be asleep), until it names another generation or no DC.
    if (!e->word.compare_exchange_strong(seen, base | kHeld, std::memory_order_acquire,
                                         std::memory_order_relaxed)) {
        for (;;) {
            if ((seen & ~kStateBits) != base) return false;
            const uint32_t state = seen & kStateBits;
            if (state == kFree) {
                if (e->word.compare_exchange_weak(seen, base | kWaited, std::memory_order_acquire,
                                                  std::memory_order_relaxed)) {
                    break;
                }
                continue;
            }
            if (state == kHeld &&
                !e->word.compare_exchange_weak(seen, base | kWaited, std::memory_order_relaxed)) {
                continue;
            }
            e->word.wait(base | kWaited, std::memory_order_relaxed);
            seen = e->word.load(std::memory_order_relaxed);
        }
    }
    if (e->generation != generation) {
        UnlockWord(e->word);
        return false;
    }
    word_ = &e->word;
    object_ = e->raw;
    return true;
}

void DcLock::Unlock() {
    if (!word_) return;
    UnlockWord(*word_);
    word_ = nullptr;
}

void UnlockDc(HGDIOBJ handle) {
    uint32_t generation;
    if (Entry* e = TheTable().EntryOf(handle, &generation)) UnlockWord(e->word);
}

}  // namespace hs::gdi
