// The process's GDI object table beyond what host/gdi.h gives the other modules: stock objects,
// the selection counts that keep selected objects alive, and deletion.
#pragma once

#include <cstddef>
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

// The table held: Find answers the object of a handle (or null) without counting a reference,
// valid only while the hold lasts. For the few steps that pin an object in some other way before
// letting go (a blit locks its DCs, and a DC's destructor waits for its lock).
class TableHold {
public:
    TableHold();
    ~TableHold();
    TableHold(const TableHold&) = delete;
    TableHold& operator=(const TableHold&) = delete;
    GdiObject* Find(HGDIOBJ handle) const;
};

}  // namespace hs::gdi
