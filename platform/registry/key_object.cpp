#include "key_object.h"

#include "handset/errors.h"
#include "key_path.h"
#include "store.h"
#include "watch_table.h"

namespace hs::registry {

KeyObject::~KeyObject() {
    for (uint64_t w : watches_) WatchTable::Get().Remove(w);
}

void KeyObject::AddHandleWatch(uint64_t watch) {
    std::lock_guard<std::mutex> guard(lock_);
    // A program that rearms after every change leaves a trail of fired watches: forget those.
    if (watches_.size() >= 16) {
        std::erase_if(watches_, [](uint64_t w) { return !WatchTable::Get().Alive(w); });
    }
    watches_.push_back(watch);
}

std::shared_ptr<KeyObject> ResolveKey(HKEY handle) {
    if (const RootKey* root = FindRoot(handle)) {
        // One object per root for the process; never closed.
        static std::shared_ptr<KeyObject>* roots = [] {
            size_t count = 0;
            const RootKey* all = AllRoots(&count);
            auto* made = new std::shared_ptr<KeyObject>[count];
            for (size_t i = 0; i < count; ++i) made[i] = std::make_shared<KeyObject>(all[i].id, all[i].path);
            return made;
        }();
        size_t count = 0;
        return roots[root - AllRoots(&count)];
    }
    return LookupHandleAs<KeyObject>(static_cast<HANDLE>(handle));
}

LONG OpenKeyBelow(HKEY base, std::wstring_view subkey, bool create, std::shared_ptr<KeyObject>* key,
                  bool* created) {
    auto from = ResolveKey(base);
    if (!from) return ERROR_INVALID_HANDLE;
    std::vector<KeyPart> parts;
    LONG rc = SplitKeyPath(subkey, &parts);
    if (rc != ERROR_SUCCESS) return rc;
    std::string path = JoinPath(from->path(), parts);
    int64_t id = 0;
    if (create) {
        std::vector<Change> changes;
        rc = Store::Get().CreateKey(from->id(), from->path(), parts, &id, &changes);
        if (rc != ERROR_SUCCESS) return rc;
        // Keys along the way are made in order, so any creation means the last one is new.
        if (created) *created = !changes.empty();
        WatchTable::Get().Notify(changes);
    } else if (parts.empty()) {
        id = from->id();
        rc = Store::Get().KeyExists(id);
    } else {
        rc = Store::Get().FindKey(path, &id);
    }
    if (rc != ERROR_SUCCESS) return rc;
    *key = std::make_shared<KeyObject>(id, std::move(path));
    return ERROR_SUCCESS;
}

}  // namespace hs::registry
