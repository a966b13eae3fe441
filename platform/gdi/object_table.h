// The process's GDI object table beyond what host/gdi.h gives the other modules: stock objects,
// the selection counts that keep selected objects alive, and deletion.
#pragma once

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
// so that finding a DC and locking it is one step, without the table's lock or a reference count:
// a compare-and-swap, or for the thread that made the DC (until another thread locks it) plain
// stores (object_table.cpp says why that is safe). While it is held the DC stays in the table and
// alive, because deletion takes it first. Results come back in registers: a small blit takes two
// of these, and a round trip through memory costs as much as the lock.
#pragma GCC visibility push(hidden)
enum class LockOutcome { Locked, Busy, Invalid };
struct LockedDc {
    GdiObject* object;  // the DC, when locked
    LockOutcome outcome;
};
// Waits for another holder; null for a handle that names no DC (or whose DC is deleted
// meanwhile). To delete the DC: takes the lock as other threads do, never by the maker's bias.
GdiObject* LockDc(HGDIOBJ handle, bool toDelete = false);
// Does not wait: Busy when another thread holds the DC (or it is biased to another thread).
LockedDc TryLockDc(HGDIOBJ handle);
void UnlockDc(HGDIOBJ handle);

// LockDc until the end of the scope.
class DcLock {
public:
    explicit DcLock(HGDIOBJ handle, bool toDelete = false)
        : handle_(handle), object_(LockDc(handle, toDelete)) {}
    ~DcLock() {
        if (object_) UnlockDc(handle_);
    }
    DcLock(const DcLock&) = delete;
    DcLock& operator=(const DcLock&) = delete;
    GdiObject* object() const { return object_; }
    // Hands the lock to whoever unlocks the DC by its handle; this object forgets it.
    void Release() { object_ = nullptr; }

private:
    HGDIOBJ handle_;
    GdiObject* object_;
};
#pragma GCC visibility pop

}  // namespace hs::gdi
