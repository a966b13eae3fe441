// The advise sinks of one process: a notification thread follows the phone store's change feed
// and calls every sink whose store and event mask a commit's changes match, one call per sink and
// commit, outside any lock, so that the sinks may call MAPI.
#pragma once

#include <cstdint>

#include "handset/mapi.h"

namespace hs::mapi {

// `store` 0: every store and the stores' own changes; `object` (a folder or message id) 0: every
// change of the store(s). 0 when the hub cannot start.
ULONG AdviseStore(int64_t store, int64_t object, ULONG mask, IMAPIAdviseSink* sink);
// False for an unknown connection.
bool UnadviseStore(ULONG connection);

}  // namespace hs::mapi
