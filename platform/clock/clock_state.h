// The handset's clock state: one record shared by every process of the handset.
#pragma once

#include <cstdint>
#include <functional>

#include "handset/host/clock.h"

namespace hs::clock {

struct ClockRecord {
    int64_t offset;  // the handset's UTC minus the host's, in ticks
    TIME_ZONE_INFORMATION tz;
};

// The host's UTC in ticks.
int64_t HostUtc();
// The current record; takes no lock.
ClockRecord ReadState();
// Runs `change` on the current record under the clock's lock and, when it returns true, keeps
// the result in the state file and publishes it to every process. False (last error set) when
// `change` refused or the state file could not be written; then nothing changed.
bool UpdateState(const std::function<bool(ClockRecord&)>& change);

}  // namespace hs::clock
