// What other parts of the layer need of the kernel objects.
#pragma once

#include <cstdint>

#include "handset/base.h"

namespace hs::kernel {

// A handset-wide id of the kernel object behind a handle of this process (0 when the handle is
// not a kernel object). Ids are never reused, so an id of an object that is gone names nothing.
uint64_t GlobalObjectId(HANDLE handle);
// Sets the event with this id, from any process of the handset. False when it no longer exists.
bool SignalEventById(uint64_t id);

}  // namespace hs::kernel
