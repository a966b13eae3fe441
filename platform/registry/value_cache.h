// Values read through one open key, kept while the handset's registry write count stands where it
// stood before they were read (see store.h). A kept value answers the next read of the same name
// without SQLite; any write of any process moves the count and drops them all.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "handset/base.h"

namespace hs::registry {

// Copies out data the way RegQueryValueExW and RegEnumValueW do.
LONG DeliverData(std::string_view data, LPBYTE out, LPDWORD size);

class ValueCache {
public:
    // Small values of a few names: what a program polls. Larger ones are read each time.
    static constexpr size_t kMaxEntries = 32;
    static constexpr size_t kMaxBytes = 8192;  // names and data of all entries

    // Answers a read of the value spelt exactly `name` when it was kept at `writeCount`, with
    // what the read returns in `rc`; false when the store must be read.
    bool Deliver(uint64_t writeCount, std::wstring_view name, LPDWORD type, LPBYTE data, LPDWORD size,
                 LONG* rc);
    // Keeps what a read of `name` found (`rc` ERROR_SUCCESS with the value's type and data in the
    // caller's form, or the error a read gives) when the count stood at `writeCount` before it.
    void Keep(uint64_t writeCount, std::wstring_view name, LONG rc, DWORD type, std::string_view data);

private:
    struct Entry {
        std::wstring name;
        LONG rc;
        DWORD type;
        std::string data;
    };
    void Drop();

    std::mutex lock_;
    uint64_t writeCount_ = 0;
    size_t bytes_ = 0;
    std::vector<Entry> entries_;
};

}  // namespace hs::registry
