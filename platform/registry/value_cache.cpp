#include "value_cache.h"

#include <cstring>

#include "handset/errors.h"

namespace hs::registry {

LONG DeliverData(std::string_view data, LPBYTE out, LPDWORD size) {
    if (!size) return ERROR_SUCCESS;
    auto needed = static_cast<DWORD>(data.size());
    if (out) {
        if (*size < needed) {
            *size = needed;
            return ERROR_MORE_DATA;
        }
        if (needed) std::memcpy(out, data.data(), needed);
    }
    *size = needed;
    return ERROR_SUCCESS;
}

bool ValueCache::Deliver(uint64_t writeCount, std::wstring_view name, LPDWORD type, LPBYTE data, LPDWORD size,
                         LONG* rc) {
    std::lock_guard<std::mutex> guard(lock_);
    if (writeCount != writeCount_) {
        if (writeCount > writeCount_) {
            Drop();
            writeCount_ = writeCount;
        }
        return false;
    }
    for (const Entry& e : entries_) {
        if (e.name != name) continue;
        *rc = e.rc;
        if (e.rc == ERROR_SUCCESS) {
            if (type) *type = e.type;
            *rc = DeliverData(e.data, data, size);
        }
        return true;
    }
    return false;
}

void ValueCache::Keep(uint64_t writeCount, std::wstring_view name, LONG rc, DWORD type,
                      std::string_view data) {
    // Errors that another read may not give again (a busy or failing store) are not kept.
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND && rc != ERROR_KEY_DELETED) return;
    const size_t bytes = name.size() * sizeof(wchar_t) + data.size();
    std::lock_guard<std::mutex> guard(lock_);
    // A read that began before a write another thread has since seen holds older data.
    if (writeCount < writeCount_) return;
    if (writeCount > writeCount_) Drop();
    writeCount_ = writeCount;
    if (entries_.size() >= kMaxEntries || bytes_ + bytes > kMaxBytes) return;
    for (const Entry& e : entries_) {
        if (e.name == name) return;  // another thread kept it meanwhile
    }
    entries_.push_back({std::wstring(name), rc, type, std::string(data)});
    bytes_ += bytes;
}

void ValueCache::Drop() {
    entries_.clear();
    bytes_ = 0;
}

}  // namespace hs::registry
