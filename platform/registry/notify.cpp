// Registry change notifications: the platform's CE calls and the layer's own watches.
#include <map>
#include <mutex>

#include "handset/errors.h"
#include "handset/handles.h"
#include "handset/host/kernel.h"
#include "handset/host/registry.h"
#include "handset/kernel.h"
#include "handset/registry.h"
#include "key_object.h"
#include "key_path.h"
#include "watch_table.h"

namespace hs::registry {

namespace {
// A filter with a bit outside this set is refused by WatchKey and RegNotifyChangeKeyValue alike,
// and so is an empty one.
constexpr DWORD kKnownFilters = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_ATTRIBUTES |
                                REG_NOTIFY_CHANGE_LAST_SET | REG_NOTIFY_CHANGE_SECURITY;

// The CeFindFirstRegChange handles of this process and the watch behind each.
class ChangeHandles {
public:
    static ChangeHandles& Get() {
        // Never deleted, so calls that come while the process is exiting still find the lock and
        // the map.
        static ChangeHandles* handles = new ChangeHandles;
        return *handles;
    }
    void Add(HANDLE h, WatchId id) {
        std::lock_guard<std::mutex> guard(lock_);
        watches_[h] = id;
    }
    bool Has(HANDLE h) {
        std::lock_guard<std::mutex> guard(lock_);
        return watches_.count(h) != 0;
    }
    // Lookup and removal happen under one lock, so when two threads close the same handle only one
    // gets the watch id and goes on to close the event.
    bool Take(HANDLE h, WatchId* id) {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = watches_.find(h);
        if (it == watches_.end()) return false;
        *id = it->second;
        watches_.erase(it);
        return true;
    }

private:
    std::mutex lock_;
    std::map<HANDLE, WatchId> watches_;
};

// Builds the request for a watch of the key at `path` below `root`.
bool KeyRequest(HKEY root, std::wstring_view path, WatchRequest* request) {
    auto base = ResolveKey(root);
    if (!base) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    std::vector<KeyPart> parts;
    LONG rc = SplitKeyPath(path, &parts);
    if (rc != ERROR_SUCCESS) {
        SetLastError(rc);
        return false;
    }
    // Only the path is built, and nothing here looks for the key in the store. The path carries
    // the folded names, which is the form that changes are reported in.
    request->path = JoinPath(base->path(), parts);
    return true;
}

// Returns 0 with the last error set when the handle is null or has no global id. The watch request
// carries this id and not the handle.
uint64_t EventId(HANDLE event) {
    uint64_t id = event ? kernel::GlobalObjectId(event) : 0;
    if (!id) SetLastError(ERROR_INVALID_HANDLE);
    return id;
}
}  // namespace

WatchId WatchValue(HKEY root, std::wstring_view path, std::wstring_view valueName, HANDLE event) {
    WatchRequest r;
    if (!KeyRequest(root, path, &r)) return 0;
    if (valueName.size() > kMaxValueNameChars) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    r.value = FoldName(valueName);
    // The default value has an empty name, so the name alone could not tell a watch on it from a
    // watch on the key.
    r.valueWatch = true;
    r.eventId = EventId(event);
    // On every failure the result is 0 and the last error says why, except that for a failing Add
    // it is left as Add leaves it.
    return r.eventId ? WatchTable::Get().Add(r) : 0;
}

WatchId WatchKey(HKEY root, std::wstring_view path, bool subtree, DWORD filter, HANDLE event) {
    WatchRequest r;
    if (!KeyRequest(root, path, &r)) return 0;
    // A filter of 0 would select no kind of change at all.
    if (filter == 0 || (filter & ~kKnownFilters)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    r.subtree = subtree;
    r.filter = filter;
    r.eventId = EventId(event);
    return r.eventId ? WatchTable::Get().Add(r) : 0;
}

bool Unwatch(WatchId id) {
    return WatchTable::Get().Remove(id);
}

}  // namespace hs::registry

extern "C" {

HANDLE CeFindFirstRegChange(HKEY hKey, BOOL bWatchSubtree, DWORD dwNotifyFilter) {
    if (!hs::registry::ResolveKey(hKey)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_HANDLE_VALUE;
    }
    // Manual reset: the change stays signalled until the owner rearms with CeFindNextRegChange.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The event doubles as the notification handle: the caller waits on it directly and later
    // passes it to the two calls below, which find its watch through ChangeHandles.
    if (!event) return INVALID_HANDLE_VALUE;
    hs::registry::WatchId id =
        hs::registry::WatchKey(hKey, L"", bWatchSubtree != FALSE, dwNotifyFilter, event);
    if (!id) {
        // Saved first, because closing the event may overwrite the last error.
        DWORD error = GetLastError();
        CloseHandle(event);
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    hs::registry::ChangeHandles::Get().Add(event, id);
    return event;
}

BOOL CeFindNextRegChange(HANDLE hNotify) {
    if (!hs::registry::ChangeHandles::Get().Has(hNotify)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The watch itself stays in place; only the signal is cleared. A change that arrived before
    // the reset is cleared along with it, so a caller should reread the key after this call, not
    // before.
    return ResetEvent(hNotify);
}

BOOL CeFindCloseRegChange(HANDLE hNotify) {
    hs::registry::WatchId id = 0;
    if (!hs::registry::ChangeHandles::Get().Take(hNotify, &id)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The watch goes before the event does, so it does not outlive the handle it was made for.
    hs::registry::Unwatch(id);
    return CloseHandle(hNotify);
}

LONG RegNotifyChangeKeyValue(HKEY hKey, BOOL bWatchSubtree, DWORD dwNotifyFilter, HANDLE hEvent,
                             BOOL fAsynchronous) {
    auto key = hs::registry::ResolveKey(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    if (dwNotifyFilter == 0 || (dwNotifyFilter & ~hs::registry::kKnownFilters))
        return ERROR_INVALID_PARAMETER;
    // An asynchronous call uses the caller's event and returns at once. A synchronous one makes a
    // private event, waits on it and closes it before returning.
    HANDLE event = hEvent;
    if (!fAsynchronous) {
        event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!event) return static_cast<LONG>(GetLastError());
    } else if (!event) {
        return ERROR_INVALID_PARAMETER;
    }
    hs::registry::WatchRequest r;
    r.path = key->path();
    r.subtree = bWatchSubtree != FALSE;
    r.filter = dwNotifyFilter;
    // Each call reports one change; a program that wants the next one has to call again.
    r.oneShot = true;
    r.eventId = hs::registry::EventId(event);
    uint64_t id = r.eventId ? hs::registry::WatchTable::Get().Add(r) : 0;
    // Read before CloseHandle below can overwrite the last error.
    LONG rc = id ? ERROR_SUCCESS : static_cast<LONG>(GetLastError());
    if (fAsynchronous) {
        // Ends with the key handle when no change came first (roots are never closed).
        if (id && !hs::registry::FindRoot(hKey)) key->AddHandleWatch(id);
        return rc;
    }
    // Skipped when no watch was set, since nothing would ever signal the private event.
    if (id) WaitForSingleObject(event, INFINITE);
    CloseHandle(event);
    return rc;
}

}  // extern "C"
