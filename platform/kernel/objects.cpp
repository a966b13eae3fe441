/*
 * Manages the shared tables of objects, names, references and queue storage. Numbers are slot
 * index + 1, so 0 can mean none or the end of a list. AllocObject gives a slot without references,
 * AddRef and DropRef count its users, and the last DropRef destroys it. Freed slots go on free
 * lists and are used before the tables grow. RebuildTables derives the lists and counts again from
 * the slots themselves.
 */
#include "objects.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "handset/errors.h"
#include "waits.h"

namespace hs::kernel {

namespace {
// Kept per thread, so a caller can read its reason after leaving the kernel lock without another
// thread's refusal replacing it.
thread_local uint32_t t_fullError = ERROR_NOT_ENOUGH_MEMORY;

uint32_t Refuse(uint32_t error) {
    t_fullError = error;
    return 0;
}

// Only a process's own object may take the reserved slots: a process can always start.
bool MayTakeReserved(Kind kind) {
    return kind == kProcess;
}

// The kind is mixed in first, so one name used for two kinds gets different hashes. FindNamed
// still compares kind and text, since hashes can collide.
uint32_t HashName(Kind kind, const wchar_t* name, size_t length) {
    uint32_t h = 2166136261u ^ kind;
    for (size_t i = 0; i < length; ++i) {
        h ^= static_cast<uint32_t>(name[i]);
        h *= 16777619u;
    }
    return h;
}

uint32_t& Bucket(uint32_t hash) {
    return Shared().nameBuckets[hash % kNameBuckets];
}

// Walks the links rather than the objects, so removing the head of the bucket and removing from
// the middle are the same write. nameHash must still be the one SetName stored.
void UnlinkName(uint32_t object) {
    Object& o = Obj(object);
    uint32_t* link = &Bucket(o.nameHash);
    while (*link && *link != object) link = &Obj(*link).nameNext;
    if (*link) *link = o.nameNext;
    o.nameNext = 0;
    o.named = 0;
}

void FreeSlot(uint32_t object) {
    Section& s = Shared();
    Object& o = Obj(object);
    if (o.named) UnlinkName(object);
    // Storage is kept as start + 1, so that 0 can mean no storage and unit 0 remains usable.
    if (o.kind == kQueue && o.u.queue.storage) FreeQueueStorage(o.u.queue.storage - 1);
    // The generation outlives the slot's content. When slot 7 at generation 3 is freed it becomes
    // generation 4, so an old handle holding 7 and 3 fails Alive even after the slot is reused.
    uint32_t gen = o.gen + 1;
    std::memset(&o, 0, sizeof o);
    o.gen = gen;
    o.nextFree = s.objectFree;
    s.objectFree = object;
    if (s.objectsLive) --s.objectsLive;
}

void DestroyObject(KernelLock& lock, uint32_t object) {
    Object& o = Obj(object);
    // Nothing can wait without a reference; a leftover block would point at a reused slot.
    while (o.waitHead) {
        // Wait blocks are numbered from 1, with kBlocksPerWaiter in a row for each waiter. Blocks
        // 1 to kBlocksPerWaiter belong to waiter 1 and the next one to waiter 2. Both branches
        // must take the block off this list, or the loop would not end.
        uint32_t waiter = (o.waitHead - 1) / kBlocksPerWaiter + 1;
        if (Shared().waiters[waiter - 1].state == kWaiterWaiting) {
            Complete(lock, waiter, kResultFailed);
        } else {
            UnlinkBlocksOn(waiter, object);
        }
    }
    FreeSlot(object);
}

void RebuildExtents(Section& s) {
    std::vector<Extent> used;
    for (uint32_t i = 1; i <= s.objectHigh; ++i) {
        Object& o = Obj(i);
        if (o.kind == kQueue && o.u.queue.storage)
            used.push_back({o.u.queue.storage - 1, o.u.queue.units, 1});
    }
    // The extents must be in order of start, because FreeQueueStorage finds them by binary search
    // and merges neighbours.
    std::sort(used.begin(), used.end(), [](const Extent& a, const Extent& b) { return a.start < b.start; });
    const uint32_t total = uint32_t(kQueuePoolBytes / kQueueUnit);
    uint32_t n = 0, at = 0;
    for (const Extent& e : used) {
        if (e.start < at || n + 2 > kMaxExtents) continue;  // overlapping leftovers are dropped
        // Fills the gap before a used extent with a free one. In a pool of 100 units with one
        // queue of 20 at unit 10, the result is free 0 to 9, used 10 to 29 and free 30 to 99.
        if (e.start > at) s.extents[n++] = {at, e.start - at, 0};
        s.extents[n++] = e;
        at = e.start + e.units;
    }
    if (at < total) s.extents[n++] = {at, total - at, 0};
    s.extentCount = n;
}
}  // namespace

uint32_t TableFullError() {
    return t_fullError;
}

uint32_t AllocObject(Kind kind) {
    Section& s = Shared();
    // The last kReservedObjects places are left for process objects; other kinds are refused
    // earlier.
    const uint32_t room = MayTakeReserved(kind) ? kMaxObjects : kMaxObjects - kReservedObjects;
    if (s.objectsLive >= room) return Refuse(ERROR_NOT_ENOUGH_MEMORY);
    ++s.objectsLive;
    uint32_t object = s.objectFree;
    if (object) {
        s.objectFree = Obj(object).nextFree;
    } else {
        // With the free list empty, each slot up to objectHigh is live, so the check of
        // objectsLive above also keeps objectHigh within the table.
        object = ++s.objectHigh;
    }
    Object& o = Obj(object);
    uint32_t gen = o.gen;
    // Clears all but the generation, which must carry on from the slot's earlier objects.
    std::memset(&o, 0, sizeof o);
    o.gen = gen;
    o.kind = kind;
    return object;
}

uint32_t FindNamed(Kind kind, const wchar_t* name, size_t length) {
    Section& s = Shared();
    uint32_t hash = HashName(kind, name, length);
    for (uint32_t i = Bucket(hash); i; i = Obj(i).nameNext) {
        const Object& o = Obj(i);
        if (o.nameHash != hash || o.kind != kind) continue;
        const wchar_t* stored = s.names[i - 1];
        // The length is compared first, so a stored name that merely begins with the wanted one
        // does not match.
        if (std::wcslen(stored) == length && std::wmemcmp(stored, name, length) == 0) return i;
    }
    return 0;
}

void SetName(uint32_t object, const wchar_t* name, size_t length) {
    Object& o = Obj(object);
    wchar_t* stored = Shared().names[object - 1];
    std::wmemcpy(stored, name, length);
    // Needs length < kNameChars, which CheckName in named_objects.cpp ensures for its callers.
    stored[length] = 0;
    o.nameHash = HashName(Kind(o.kind), name, length);
    o.named = 1;
    uint32_t& head = Bucket(o.nameHash);
    o.nameNext = head;
    head = object;
}

uint32_t AddRef(uint32_t object, uint32_t proc, Mode mode) {
    Section& s = Shared();
    // Internal references do not count against the process's quota and may use the reserved part
    // of the table.
    const bool handle = mode != kModeInternal;
    if (s.refsLive >= (handle ? kMaxRefs - kReservedRefs : kMaxRefs)) return Refuse(ERROR_NOT_ENOUGH_MEMORY);
    if (handle && proc >= 1 && proc <= kMaxProcesses) {
        // Both refusals come before the table is changed, so a failed AddRef leaves no count to
        // undo.
        if (s.handlesHeld[proc - 1] >= kHandleQuota) return Refuse(ERROR_NOT_ENOUGH_QUOTA);
        ++s.handlesHeld[proc - 1];
    }
    ++s.refsLive;
    uint32_t ref = s.refFree;
    if (ref) {
        s.refFree = s.refs[ref - 1].nextFree;
    } else {
        ref = ++s.refHigh;
    }
    s.refs[ref - 1] = RefRecord{object, proc, mode, 1, 0, 0};
    Object& o = Obj(object);
    ++o.refs;
    if (o.kind == kQueue) {
        if (mode == kModeRead) ++o.u.queue.readers;
        if (mode == kModeWrite) ++o.u.queue.writers;
    }
    return ref;
}

void DropRef(KernelLock& lock, uint32_t ref) {
    Section& s = Shared();
    if (ref == 0 || ref > s.refHigh) return;
    // A copy, because the record is overwritten by its free-list entry before its owner and object
    // are used.
    RefRecord r = s.refs[ref - 1];
    if (!r.used) return;
    s.refs[ref - 1] = RefRecord{0, 0, 0, 0, 0, s.refFree};
    s.refFree = ref;
    if (s.refsLive) --s.refsLive;
    if (r.mode != kModeInternal && r.proc >= 1 && r.proc <= kMaxProcesses && s.handlesHeld[r.proc - 1])
        --s.handlesHeld[r.proc - 1];
    Object& o = Obj(r.object);
    // The reference is already released here; an object that is free or has no count left is not
    // touched again.
    if (o.kind == kFree || o.refs == 0) return;
    if (o.kind == kQueue) {
        if (r.mode == kModeRead && o.u.queue.readers) --o.u.queue.readers;
        if (r.mode == kModeWrite && o.u.queue.writers) --o.u.queue.writers;
    }
    if (--o.refs == 0) {
        // For a queue the last reference ends it, so there is nobody to tell; otherwise the
        // remaining side is woken below.
        DestroyObject(lock, r.object);
    } else if (o.kind == kQueue) {
        Kick(lock, r.object);  // a blocked reader or writer learns that the other side is gone
    }
}

void DropRefsOf(KernelLock& lock, uint32_t proc) {
    Section& s = Shared();
    // Slots keep their numbers when dropped, so the walk by index stays valid while objects are
    // destroyed along the way.
    for (uint32_t ref = 1; ref <= s.refHigh; ++ref) {
        if (s.refs[ref - 1].used && s.refs[ref - 1].proc == proc) DropRef(lock, ref);
    }
}

void DiscardObject(uint32_t object) {
    // No wait list to clear as in DestroyObject: without a reference nothing has waited on it.
    FreeSlot(object);
}

bool AllocQueueStorage(uint32_t units, uint32_t* start) {
    Section& s = Shared();
    for (uint32_t i = 0; i < s.extentCount; ++i) {
        Extent& e = s.extents[i];
        // First fit: the first free extent that is large enough is taken, and split when it is
        // larger.
        if (e.used || e.units < units) continue;
        if (e.units > units) {
            if (s.extentCount >= kMaxExtents) return false;
            // Opens a place after entry i for the remainder. Taking 4 units from a free extent of
            // 10 at 0 leaves 4 used at 0 and 6 free at 4.
            std::memmove(&s.extents[i + 2], &s.extents[i + 1], sizeof(Extent) * (s.extentCount - i - 1));
            s.extents[i + 1] = Extent{e.start + units, e.units - units, 0};
            ++s.extentCount;
            e.units = units;
        }
        e.used = 1;
        *start = e.start;
        return true;
    }
    return false;
}

void FreeQueueStorage(uint32_t start) {
    Section& s = Shared();
    auto* end = s.extents + s.extentCount;
    auto* e =
        std::lower_bound(s.extents, end, start, [](const Extent& x, uint32_t v) { return x.start < v; });
    // A start that begins no extent is ignored.
    if (e == end || e->start != start) return;
    e->used = 0;
    uint32_t i = uint32_t(e - s.extents);
    // Merges with the next extent first, while e keeps its index, then lets the previous one
    // absorb both. Freeing 6 units at 4 between free extents of 4 at 0 and 5 at 10 gives 11 at 4,
    // then 15 at 0. Two free extents thus never stay side by side.
    if (i + 1 < s.extentCount && !s.extents[i + 1].used) {
        e->units += s.extents[i + 1].units;
        std::memmove(&s.extents[i + 1], &s.extents[i + 2], sizeof(Extent) * (s.extentCount - i - 2));
        --s.extentCount;
    }
    if (i > 0 && !s.extents[i - 1].used) {
        s.extents[i - 1].units += e->units;
        std::memmove(&s.extents[i], &s.extents[i + 1], sizeof(Extent) * (s.extentCount - i - 1));
        --s.extentCount;
    }
}

// The order matters. Wait lists are emptied before waiters are linked again, and references are
// counted before objects without any are looked for. Names, extents and the object free list must
// be whole before the last loop, because FreeSlot changes all three.
void RebuildTables(Section& s) {
    // Names.
    std::memset(s.nameBuckets, 0, sizeof s.nameBuckets);
    for (uint32_t i = 1; i <= s.objectHigh; ++i) {
        Object& o = Obj(i);
        o.waitHead = o.waitTail = 0;
        if (o.kind == kFree || !o.named) continue;
        uint32_t& head = Bucket(o.nameHash);
        o.nameNext = head;
        head = i;
    }
    // Waiters: the live ones are linked again, in table order.
    s.waiterFree = 0;
    // Going down puts the lowest free number at the head of the list, so it is handed out first.
    for (uint32_t w = s.waiterHigh; w >= 1; --w) {
        Waiter& rec = s.waiters[w - 1];
        if (rec.state == kWaiterFree) {
            rec.nextFree = s.waiterFree;
            s.waiterFree = w;
        }
    }
    for (uint32_t w = 1; w <= s.waiterHigh; ++w) {
        if (s.waiters[w - 1].state == kWaiterWaiting) RelinkWaiter(w);
    }
    for (uint32_t i = 1; i <= s.objectHigh; ++i) {
        Object& o = Obj(i);
        if (o.kind != kThread || !o.u.thread.waiter) continue;
        const Waiter& rec = s.waiters[o.u.thread.waiter - 1];
        // The link is kept only if both ends agree: the waiter is waiting and names this thread's
        // object.
        if (rec.state != kWaiterWaiting || rec.thread != i) o.u.thread.waiter = 0;
    }
    // References and the counts derived from them.
    for (uint32_t i = 1; i <= s.objectHigh; ++i) {
        Object& o = Obj(i);
        o.refs = 0;
        if (o.kind == kQueue) o.u.queue.readers = o.u.queue.writers = 0;
    }
    s.refFree = 0;
    s.refsLive = 0;
    std::memset(s.handlesHeld, 0, sizeof s.handlesHeld);
    for (uint32_t ref = s.refHigh; ref >= 1; --ref) {
        RefRecord& r = s.refs[ref - 1];
        // A record that names no live object is freed here, so the counts below cover real objects
        // only.
        if (r.used && (r.object == 0 || r.object > s.objectHigh || Obj(r.object).kind == kFree)) r.used = 0;
        if (!r.used) {
            r = RefRecord{0, 0, 0, 0, 0, s.refFree};
            s.refFree = ref;
            continue;
        }
        ++s.refsLive;
        if (r.mode != kModeInternal && r.proc >= 1 && r.proc <= kMaxProcesses) ++s.handlesHeld[r.proc - 1];
        Object& o = Obj(r.object);
        ++o.refs;
        if (o.kind == kQueue && r.mode == kModeRead) ++o.u.queue.readers;
        if (o.kind == kQueue && r.mode == kModeWrite) ++o.u.queue.writers;
    }
    RebuildExtents(s);
    // Free slots, then objects that lost their last reference midway.
    s.objectFree = 0;
    // FreeSlot lowers this count in the last loop, so it must first include the objects about to
    // go.
    s.objectsLive = 0;
    for (uint32_t i = s.objectHigh; i >= 1; --i) {
        if (Obj(i).kind == kFree) {
            Obj(i).nextFree = s.objectFree;
            s.objectFree = i;
        } else {
            ++s.objectsLive;
        }
    }
    for (uint32_t i = 1; i <= s.objectHigh; ++i) {
        Object& o = Obj(i);
        if (o.kind == kFree || o.refs) continue;
        // Any waiter may have been linked to this object again above, and its block must not stay
        // on a slot that will be reused.
        for (uint32_t w = 1; w <= s.waiterHigh; ++w) {
            if (s.waiters[w - 1].state == kWaiterWaiting) UnlinkBlocksOn(w, i);
        }
        FreeSlot(i);
    }
}

}  // namespace hs::kernel
