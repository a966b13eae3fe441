// The handset's registry watches, in a section of the shared region so that a write in any process
// finds every watch of every process. An entry names a path (and a value, or none for the whole key),
// what it selects and the handset-wide id of the event to signal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "handset/base.h"
#include "store.h"

namespace hs::registry {

struct WatchRequest {
    std::string path;         // see key_path.h
    std::string value;        // folded value name
    bool valueWatch = false;  // false: the whole key
    bool subtree = false;
    bool oneShot = false;  // ends after its first signal
    DWORD filter = 0;      // REG_NOTIFY_CHANGE_*
    uint64_t eventId = 0;
};

class WatchTable {
public:
    static constexpr size_t kMaxPathBytes = 512;
    static constexpr size_t kMaxValueBytes = 256;
    static constexpr uint32_t kMaxWatches = 1024;

    static WatchTable& Get();

    // 0 with ERROR_INVALID_PARAMETER for a path or value name too long for an entry, or
    // ERROR_NOT_ENOUGH_MEMORY when the table is full of live watches.
    uint64_t Add(const WatchRequest& request);
    bool Remove(uint64_t id);
    // Whether the id still names a watch (one-shot watches end when they fire).
    bool Alive(uint64_t id);
    // Signals every watch that one of the changes selects; drops those whose event is gone.
    void Notify(const std::vector<Change>& changes);

    struct Entry;

private:
    struct Shared;
    WatchTable();
    Entry* Find(uint64_t id);  // under the table's lock
    Shared* shared_;
};

}  // namespace hs::registry
