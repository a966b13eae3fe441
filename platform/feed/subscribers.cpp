/*
 * Keeps a fixed table of subscribers in shared memory and signals their events. AddSubscriber
 * fills a slot and returns an id made of the slot and its generation, which RemoveSubscriber
 * checks before it frees the slot. NotifySubscribers copies the matching entries under the lock,
 * releases it and then signals. Because a slot may change hands in between, an entry whose event
 * is gone is freed only if its generation is still the same.
 */
#include "subscribers.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "handset/host/kernel.h"
#include "handset/host/region.h"
#include "handset/host/shared_lock.h"

namespace hs::feed {

namespace {
constexpr uint32_t kMaxSubscribers = 1024;
constexpr size_t kMaxStoreName = 47;
constexpr uint32_t kFree = 0, kLive = 1;

// Read by several processes, so it holds values and no pointers, and an event id in place of a
// process's own handle.
struct Entry {
    uint32_t state;
    uint32_t generation;
    uint64_t tableMask;  // 0: every table
    uint64_t eventId;
    char store[kMaxStoreName + 1];
};

struct Shared {
    pthread_mutex_t lock;
    std::atomic<uint32_t> used;  // slots below this have been taken at some time
    Entry entries[kMaxSubscribers];
};

// What is needed to signal an entry, and later to recognise it, once the lock is released.
struct Hit {
    uint32_t slot;
    uint32_t generation;
    uint64_t eventId;
};

// Each process looks the section up once, at its first call.
Shared* Table() {
    static Shared* shared = static_cast<Shared*>(RegionSection(
        "feed.subscribers", sizeof(Shared), [](void* m) { InitSharedLock(&static_cast<Shared*>(m)->lock); }));
    return shared;
}

// An entry is written whole before it is marked live, so a holder that died left nothing to mend.
class TableLock {
public:
    explicit TableLock(Shared* s) : s_(s) {
        TakeSharedLock(&s_->lock, nullptr, nullptr, "the change feed's table");
    }
    ~TableLock() { pthread_mutex_unlock(&s_->lock); }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;

private:
    Shared* s_;
};

// Slot 4 at generation 2 gives 0x200000005. The added 1 keeps the low half from being 0, so no
// valid id equals the 0 that means failure.
uint64_t MakeId(uint32_t slot, uint32_t generation) {
    return (uint64_t(generation) << 32) | (slot + 1);
}

// Signalled outside the table's lock (the kernel takes locks of its own); the entries whose event
// is gone (their process ended without unsubscribing) are freed afterwards.
void SignalAndDropGone(Shared* s, const std::vector<Hit>& hits) {
    std::vector<Hit> gone;
    for (const Hit& h : hits) {
        if (!kernel::SignalEventById(h.eventId)) gone.push_back(h);
    }
    if (gone.empty()) return;
    TableLock guard(s);
    for (const Hit& h : gone) {
        Entry& e = s->entries[h.slot];
        // The slot may have been freed and taken by a new subscriber since the copy was made; the
        // generation tells them apart.
        if (e.state == kLive && e.generation == h.generation) e.state = kFree;
    }
}

std::vector<Hit> LiveEntries(Shared* s) {
    std::vector<Hit> all;
    TableLock guard(s);
    uint32_t used = s->used.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < used; ++i) {
        if (s->entries[i].state == kLive) all.push_back({i, s->entries[i].generation, s->entries[i].eventId});
    }
    return all;
}
}  // namespace

uint64_t TableBit(std::string_view table) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : table) h = (h ^ c) * 1099511628211ull;
    // Exactly one bit is set, so a mask built from at least one table cannot become 0, which would
    // mean every table.
    return uint64_t(1) << (h % 64);
}

// Takes the first free slot, or else the next unused one. When the table is full it drops the
// entries whose event is gone and tries once more.
uint64_t AddSubscriber(std::string_view store, uint64_t tableMask, uint64_t eventId) {
    if (store.empty() || store.size() > kMaxStoreName || eventId == 0) return 0;
    Shared* s = Table();
    for (int attempt = 0; attempt < 2; ++attempt) {
        {
            TableLock guard(s);
            uint32_t used = s->used.load(std::memory_order_relaxed);
            uint32_t slot = used;
            for (uint32_t i = 0; i < used; ++i) {
                if (s->entries[i].state == kFree) {
                    slot = i;
                    break;
                }
            }
            if (slot < kMaxSubscribers) {
                Entry& e = s->entries[slot];
                // Makes ids handed out earlier for this slot stale.
                e.generation += 1;
                e.tableMask = tableMask;
                e.eventId = eventId;
                // Clears what a longer earlier name left behind; with at most 47 bytes copied, a
                // terminating zero remains.
                std::memset(e.store, 0, sizeof e.store);
                std::memcpy(e.store, store.data(), store.size());
                e.state = kLive;
                if (slot == used) s->used.store(used + 1, std::memory_order_release);
                return MakeId(slot, e.generation);
            }
        }
        // Full: a spare wake of every subscriber finds those whose process is gone.
        SignalAndDropGone(s, LiveEntries(s));
    }
    return 0;
}

// An id of 0 or a stale one changes nothing.
void RemoveSubscriber(uint64_t id) {
    uint32_t slot = static_cast<uint32_t>(id & 0xFFFFFFFFu);
    if (slot == 0 || slot > kMaxSubscribers) return;
    Shared* s = Table();
    TableLock guard(s);
    Entry& e = s->entries[slot - 1];
    if (e.state == kLive && MakeId(slot - 1, e.generation) == id) e.state = kFree;
}

void NotifySubscribers(std::string_view store, uint64_t tableMask) {
    Shared* s = Table();
    // Commits of a handset nobody follows cost no lock.
    if (s->used.load(std::memory_order_acquire) == 0) return;
    std::vector<Hit> hits;
    {
        TableLock guard(s);
        uint32_t used = s->used.load(std::memory_order_relaxed);
        for (uint32_t i = 0; i < used; ++i) {
            const Entry& e = s->entries[i];
            if (e.state != kLive || std::string_view(e.store) != store) continue;
            // Passes when one table's bit is shared: a subscriber with mask 0b0110 is woken by
            // 0b0100, not by 0b1000.
            if (e.tableMask != 0 && !(e.tableMask & tableMask)) continue;
            hits.push_back({i, e.generation, e.eventId});
        }
    }
    SignalAndDropGone(s, hits);
}

}  // namespace hs::feed
