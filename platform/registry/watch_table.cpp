#include "watch_table.h"

#include <pthread.h>

#include <atomic>
#include <cstring>
#include <string_view>

#include "handset/errors.h"
#include "handset/host/kernel.h"
#include "handset/host/region.h"
#include "handset/host/root.h"
#include "handset/host/shared_lock.h"
#include "handset/registry.h"
#include "key_path.h"

namespace hs::registry {

// One watch as the shared section holds it; the same layout in every process of the handset.
struct WatchTable::Entry {
    uint32_t state;
    uint32_t generation;
    uint32_t flags;
    uint32_t filter;
    uint64_t process;  // the owner's key in the kernel's process table
    uint16_t pathLen;
    uint16_t valueLen;
    uint64_t eventId;
    char path[WatchTable::kMaxPathBytes];
    char value[WatchTable::kMaxValueBytes];
};

namespace {
constexpr uint32_t kFree = 0, kLive = 1;
constexpr uint32_t kValueWatch = 1, kSubtree = 2, kOneShot = 4;

struct Hit {
    uint32_t slot;
    uint32_t generation;
    uint64_t eventId;
};

bool Selects(const WatchTable::Entry& e, const Change& c) {
    std::string_view path(e.path, e.pathLen);
    bool valueWatch = e.flags & kValueWatch;
    if (c.kind == Change::Kind::kValue) {
        if (path == c.path) {
            return valueWatch ? std::string_view(e.value, e.valueLen) == c.value
                              : (e.filter & REG_NOTIFY_CHANGE_LAST_SET) != 0;
        }
        return !valueWatch && (e.flags & kSubtree) && (e.filter & REG_NOTIFY_CHANGE_LAST_SET) &&
               IsBelow(c.path, path);
    }
    // The watched key, or one above it, went away: everything watched there changed.
    if (c.kind == Change::Kind::kKeyDeleted && IsAtOrBelow(path, c.path)) return true;
    // A watch set before its key existed sees the key come into being.
    if (c.kind == Change::Kind::kKeyCreated && path == c.path) return !valueWatch;
    if (valueWatch || !(e.filter & REG_NOTIFY_CHANGE_NAME)) return false;
    return path == ParentPath(c.path) || ((e.flags & kSubtree) && IsBelow(c.path, path));
}

// Bumped whenever the meaning of the section's bytes changes. 3: every writer also advances the
// store's write count, which cached reads rely on; a handset still running writers of an earlier
// build is refused rather than read stale.
constexpr uint32_t kSectionLayout = 3;

uint64_t MakeId(uint32_t slot, uint32_t generation) {
    return (uint64_t(generation) << 32) | (slot + 1);
}
}  // namespace

struct WatchTable::Shared {
    pthread_mutex_t lock;
    std::atomic<uint32_t> used;  // slots below this have been taken at some time
    Entry entries[kMaxWatches];
};

namespace {
// Holds the table's process-shared lock; a process that died holding it left entries that are
// whole or free (each is written before it is marked live), so taking over needs no repair.
class TableLock {
public:
    explicit TableLock(pthread_mutex_t* m) : m_(m) {
        TakeSharedLock(m_, nullptr, nullptr, "the registry's watch table");
    }
    ~TableLock() { pthread_mutex_unlock(m_); }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;

private:
    pthread_mutex_t* m_;
};
}  // namespace

WatchTable& WatchTable::Get() {
    RootDir();  // a handset being created imports its defaults before the table is made
    static WatchTable* table = new WatchTable;  // the section stays mapped for the process's life
    return *table;
}

WatchTable::WatchTable() {
    shared_ = static_cast<Shared*>(RegionSection(
        "registry.watches", sizeof(Shared),
        [](void* memory) { InitSharedLock(&static_cast<Shared*>(memory)->lock); }, kSectionLayout));
}

uint64_t WatchTable::Add(const WatchRequest& r) {
    if (r.path.size() > kMaxPathBytes || r.value.size() > kMaxValueBytes || r.eventId == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const uint64_t process = kernel::MyProcessKey();
    TableLock guard(&shared_->lock);
    uint32_t used = shared_->used.load(std::memory_order_relaxed);
    uint32_t slot = used;
    for (uint32_t i = 0; i < used; ++i) {
        if (shared_->entries[i].state == kFree) {
            slot = i;
            break;
        }
    }
    if (slot == used && used == kMaxWatches) {
        // Full: reclaim the watches of processes that ended without closing them.
        for (uint32_t i = 0; i < used && slot == used; ++i) {
            if (!kernel::ProcessLives(shared_->entries[i].process)) slot = i;
        }
        if (slot == used) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
    }
    Entry& e = shared_->entries[slot];
    e.state = kFree;
    e.generation += 1;
    e.flags = (r.valueWatch ? kValueWatch : 0) | (r.subtree ? kSubtree : 0) | (r.oneShot ? kOneShot : 0);
    e.filter = r.filter;
    e.process = process;
    e.eventId = r.eventId;
    e.pathLen = static_cast<uint16_t>(r.path.size());
    e.valueLen = static_cast<uint16_t>(r.value.size());
    std::memcpy(e.path, r.path.data(), r.path.size());
    std::memcpy(e.value, r.value.data(), r.value.size());
    e.state = kLive;
    if (slot == used) shared_->used.store(used + 1, std::memory_order_release);
    return MakeId(slot, e.generation);
}

WatchTable::Entry* WatchTable::Find(uint64_t id) {
    uint32_t slot = static_cast<uint32_t>(id & 0xFFFFFFFFu);
    if (slot == 0 || slot > kMaxWatches) return nullptr;
    --slot;
    Entry& e = shared_->entries[slot];
    return e.state == kLive && MakeId(slot, e.generation) == id ? &e : nullptr;
}

bool WatchTable::Remove(uint64_t id) {
    TableLock guard(&shared_->lock);
    Entry* e = Find(id);
    if (e) e->state = kFree;
    return e != nullptr;
}

bool WatchTable::Alive(uint64_t id) {
    TableLock guard(&shared_->lock);
    return Find(id) != nullptr;
}

void WatchTable::Notify(const std::vector<Change>& changes) {
    // Writes on a handset nobody watches cost no lock.
    if (changes.empty() || shared_->used.load(std::memory_order_acquire) == 0) return;
    std::vector<Hit> hits;
    {
        TableLock guard(&shared_->lock);
        uint32_t used = shared_->used.load(std::memory_order_relaxed);
        for (uint32_t i = 0; i < used; ++i) {
            Entry& e = shared_->entries[i];
            if (e.state != kLive) continue;
            for (const Change& c : changes) {
                if (!Selects(e, c)) continue;
                hits.push_back({i, e.generation, e.eventId});
                if (e.flags & kOneShot) e.state = kFree;
                break;
            }
        }
    }
    // Signalled outside the table's lock: the kernel takes locks of its own.
    std::vector<Hit> gone;
    for (const Hit& h : hits) {
        if (!kernel::SignalEventById(h.eventId)) gone.push_back(h);
    }
    if (gone.empty()) return;
    TableLock guard(&shared_->lock);
    for (const Hit& h : gone) {
        Entry& e = shared_->entries[h.slot];
        if (e.state == kLive && e.generation == h.generation) e.state = kFree;
    }
}

}  // namespace hs::registry
