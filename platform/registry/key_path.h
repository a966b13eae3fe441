// Key and value names as the registry compares them, and the paths it stores.
// A path is the case-folded UTF-8 of the root's name and every key name, joined by '\':
// "hkey_local_machine\software\qor". Stores, watches and lookups all use this one form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "handset/base.h"
#include "handset/host/registry.h"

namespace hs::registry {

constexpr size_t kMaxKeyNameChars = 255;
constexpr size_t kMaxValueNameChars = 16383;
// Levels below a root key. Deeper trees could not be deleted again.
constexpr size_t kMaxKeyDepth = 999;
// The largest .reg file that import reads.
constexpr size_t kMaxRegFileBytes = size_t(16) << 20;

struct RootKey {
    HKEY handle;
    int64_t id;  // row of the root in the store
    const char* path;
    const wchar_t* name;
    const wchar_t* shortName;
};

// The predefined key behind a handle, or null.
const RootKey* FindRoot(HKEY handle);
const RootKey* FindRootByName(std::wstring_view name);  // full or short name, any case
const RootKey* FindRootById(int64_t id);
const RootKey* RootOfPath(std::string_view path);
const RootKey* AllRoots(size_t* count);

struct KeyPart {
    std::wstring name;   // as the caller wrote it
    std::string folded;  // what comparisons use
};

// Case-folded UTF-8 of a name.
std::string FoldName(std::wstring_view name);
// False for a name with a line break or a NUL: .reg text could not hold it, nor could the
// name be opened again.
bool IsStorableName(std::wstring_view name);
// Splits a subkey path; empty parts (leading, trailing or doubled backslashes) drop out.
// ERROR_INVALID_PARAMETER for a name longer than kMaxKeyNameChars or not storable, or for
// more than kMaxKeyDepth parts.
LONG SplitKeyPath(std::wstring_view subkey, std::vector<KeyPart>* parts);
std::string JoinPath(std::string_view base, const std::vector<KeyPart>& parts, size_t count);
inline std::string JoinPath(std::string_view base, const std::vector<KeyPart>& parts) {
    return JoinPath(base, parts, parts.size());
}
// True when `path` is `ancestor` itself or lies below it.
bool IsAtOrBelow(std::string_view path, std::string_view ancestor);
// True when `path` lies below `ancestor`.
bool IsBelow(std::string_view path, std::string_view ancestor);
// The key above; empty for a root.
std::string_view ParentPath(std::string_view path);

}  // namespace hs::registry
