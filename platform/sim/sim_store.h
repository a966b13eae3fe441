// What the SIM manager's calls do to the SIM kept in the phone store.
#pragma once

#include "handset/base.h"
#include "handset/sim.h"

namespace hs::sim {

// S_OK, SIM_E_NOTFOUND for an empty slot, SIM_E_SIMFAILURE while deletions fail.
HRESULT DeleteSlot(DWORD slot);
// False when the store cannot be read.
bool ReadPinLock(bool* on);

}  // namespace hs::sim
