// The process's GDI object table beyond what host/gdi.h gives the other modules: stock objects,
// the selection counts that keep selected objects alive, and deletion.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "handset/host/gdi.h"

namespace hs::gdi {

// A stock object: never deleted, DeleteObject on it does nothing.
HGDIOBJ AddStockObject(std::shared_ptr<GdiObject> object);
bool IsStockObject(HGDIOBJ handle);

// A DC selected the object, or let go of it. Letting go of an object whose deletion was asked
// for while it was selected deletes it.
void RetainSelection(HGDIOBJ handle);
void ReleaseSelection(HGDIOBJ handle);
// Bitmaps are selected into one DC at a time: retains only when no DC holds the object.
bool RetainExclusiveSelection(HGDIOBJ handle);

enum class Deletion {
    Deleted,   // gone now
    Deferred,  // selected into a DC: gone when the last DC lets go of it
    Refused,   // selected, and the caller does not defer (bitmaps)
    Stock,     // stock objects stay
    Invalid,   // the handle names nothing
};
Deletion DeleteFromTable(HGDIOBJ handle, bool deferWhenSelected);

// Objects in the table other than stock ones (tests look for leaks with it).
size_t LiveObjectCount();

// The lock of a device context. It lives in the DC's table entry beside the handle's generation,
// so that finding a DC and locking it is one compare-and-swap, without the table's lock or a
// reference count: while it is held the DC stays in the table and alive, because deletion takes it
// first. Lock waits for another holder; TryLock does not. Both fail for a handle that names no DC
// (or whose DC is deleted meanwhile). Let go when this object ends, or by Unlock.
class __attribute__((visibility("hidden"))) DcLock {
public:
    enum class Outcome { Locked, Busy, Invalid };
    DcLock() = default;
    ~DcLock() { Unlock(); }
    DcLock(const DcLock&) = delete;
    DcLock& operator=(const DcLock&) = delete;

    bool Lock(HGDIOBJ handle);
    Outcome TryLock(HGDIOBJ handle);
    void Unlock();
    // Hands the lock to whoever unlocks the DC by its handle (UnlockDc); this object forgets it.
    void Release() { word_ = nullptr; }
    GdiObject* object() const { return word_ ? object_ : nullptr; }

private:
    std::atomic<uint32_t>* word_ = nullptr;
    GdiObject* object_ = nullptr;
};

// Lets go of a DC locked through a DcLock that was released.
__attribute__((visibility("hidden"))) void UnlockDc(HGDIOBJ handle);

}  // namespace hs::gdi
