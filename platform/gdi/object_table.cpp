#include "object_table.h"

#include <mutex>
#include <vector>

#include "handset/errors.h"

namespace hs::gdi {

namespace {

// Handles carry a slot and a generation, so that a handle of a deleted object names nothing even
// when its slot holds a new object. Slots start high enough that no handle looks like a small
// number (system colour brushes are COLOR_* + 1).
constexpr uintptr_t kSlotBase = 0x1000;
constexpr size_t kMaxObjects = size_t(1) << 20;

struct Entry {
    std::shared_ptr<GdiObject> object;
    uint32_t generation = 1;
    uint32_t selections = 0;
    bool stock = false;
    bool deletePending = false;
};

class Table {
public:
    HGDIOBJ Add(std::shared_ptr<GdiObject> object, bool stock) {
        if (!object) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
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
            slot = uint32_t(entries_.size());
            entries_.emplace_back();
        }
        Entry& e = entries_[slot];
        e.object = std::move(object);
        e.selections = 0;
        e.stock = stock;
        e.deletePending = false;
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
        if (--e->selections == 0 && e->deletePending) dropped = Erase(handle);
    }

    Deletion Delete(HGDIOBJ handle, bool defer) {
        std::shared_ptr<GdiObject> dropped;
        std::lock_guard<std::mutex> guard(lock_);
        Entry* e = Find(handle);
        if (!e) return Deletion::Invalid;
        if (e->stock) return Deletion::Stock;
        if (e->selections != 0) {
            if (!defer) return Deletion::Refused;
            e->deletePending = true;
            return Deletion::Deferred;
        }
        dropped = Erase(handle);
        return Deletion::Deleted;
    }

    size_t Live() {
        std::lock_guard<std::mutex> guard(lock_);
        return live_;
    }

    std::mutex& mutex() { return lock_; }
    GdiObject* FindHeld(HGDIOBJ handle) {
        Entry* e = Find(handle);
        return e ? e->object.get() : nullptr;
    }

private:
    static HGDIOBJ Encode(uint32_t slot, uint32_t generation) {
        return reinterpret_cast<HGDIOBJ>((uintptr_t(generation) << 32) |
                                         ((uintptr_t(slot) + kSlotBase) << 4));
    }

    Entry* Find(HGDIOBJ handle) {
        uintptr_t v = reinterpret_cast<uintptr_t>(handle);
        if ((v & 0xF) != 0) return nullptr;
        uintptr_t low = (v & 0xFFFFFFFFu) >> 4;
        if (low < kSlotBase) return nullptr;
        size_t slot = low - kSlotBase;
        if (slot >= entries_.size()) return nullptr;
        Entry& e = entries_[slot];
        if (!e.object || e.generation != uint32_t(v >> 32)) return nullptr;
        return &e;
    }

    std::shared_ptr<GdiObject> Erase(HGDIOBJ handle) {
        uintptr_t v = reinterpret_cast<uintptr_t>(handle);
        size_t slot = ((v & 0xFFFFFFFFu) >> 4) - kSlotBase;
        Entry& e = entries_[slot];
        std::shared_ptr<GdiObject> object = std::move(e.object);
        e.object.reset();
        if (++e.generation == 0) e.generation = 1;
        free_.push_back(uint32_t(slot));
        --live_;
        return object;
    }

    std::mutex lock_;
    std::vector<Entry> entries_;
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

TableHold::TableHold() {
    TheTable().mutex().lock();
}
TableHold::~TableHold() {
    TheTable().mutex().unlock();
}
GdiObject* TableHold::Find(HGDIOBJ handle) const {
    return TheTable().FindHeld(handle);
}

}  // namespace hs::gdi
