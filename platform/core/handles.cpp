#include "handset/host/handles.h"

#include <mutex>
#include <vector>

#include "handset/errors.h"

namespace hs {

namespace {
// Handle values start high and step by 4 so that they never meet NULL, the pseudo handles or
// small integers that callers mistake for handles.
constexpr uintptr_t kFirstHandle = 0x10000;
constexpr uintptr_t kStep = 4;

struct Table {
    std::mutex lock;
    std::vector<std::shared_ptr<HandleObject>> slots;
    std::vector<size_t> free;
};

Table& TheTable() {
    static Table* table = new Table;  // outlives static destructors that still close handles
    return *table;
}

bool SlotOf(HANDLE handle, size_t* slot) {
    auto value = reinterpret_cast<uintptr_t>(handle);
    if (value < kFirstHandle || (value - kFirstHandle) % kStep != 0) return false;
    *slot = (value - kFirstHandle) / kStep;
    return true;
}
}  // namespace

HANDLE AddHandle(std::shared_ptr<HandleObject> object) {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    size_t slot;
    if (!t.free.empty()) {
        slot = t.free.back();
        t.free.pop_back();
        t.slots[slot] = std::move(object);
    } else {
        slot = t.slots.size();
        t.slots.push_back(std::move(object));
    }
    return reinterpret_cast<HANDLE>(kFirstHandle + slot * kStep);
}

std::shared_ptr<HandleObject> LookupHandle(HANDLE handle) {
    size_t slot;
    if (!SlotOf(handle, &slot)) return nullptr;
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    if (slot >= t.slots.size()) return nullptr;
    return t.slots[slot];
}

bool RemoveHandle(HANDLE handle) {
    size_t slot;
    std::shared_ptr<HandleObject> doomed;
    if (SlotOf(handle, &slot)) {
        Table& t = TheTable();
        std::lock_guard<std::mutex> guard(t.lock);
        if (slot < t.slots.size() && t.slots[slot]) {
            doomed = std::move(t.slots[slot]);
            t.free.push_back(slot);
        }
    }
    if (!doomed) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return true;  // the object is released outside the table's lock
}

}  // namespace hs
