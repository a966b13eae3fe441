// An open registry key of this process: what an HKEY stands for.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "handset/base.h"
#include "handset/host/handles.h"
#include "value_cache.h"

namespace hs::registry {

class KeyObject : public HandleObject {
public:
    KeyObject(int64_t id, std::string path) : id_(id), path_(std::move(path)) {}
    ~KeyObject() override;
    const char* Kind() const override { return "registry key"; }

    int64_t id() const { return id_; }
    // See key_path.h.
    const std::string& path() const { return path_; }
    // A watch that ends with this handle (RegNotifyChangeKeyValue).
    void AddHandleWatch(uint64_t watch);
    // What reads through this handle found.
    ValueCache& values() { return values_; }

private:
    const int64_t id_;
    const std::string path_;
    std::mutex lock_;
    std::vector<uint64_t> watches_;
    ValueCache values_;
};

// The key behind a predefined or open handle; null for anything else.
std::shared_ptr<KeyObject> ResolveKey(HKEY handle);

// The value `name` of the key as the store holds it now, with its data (when `data` is not null)
// in the caller's form: a read that no cache answers.
LONG ReadValue(const KeyObject& key, std::wstring_view name, DWORD* type, std::string* data);

// Finds (or with `create` makes) the key at `subkey` below `base`.
LONG OpenKeyBelow(HKEY base, std::wstring_view subkey, bool create, std::shared_ptr<KeyObject>* key,
                  bool* created = nullptr);

}  // namespace hs::registry
