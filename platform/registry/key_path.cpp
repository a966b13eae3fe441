/*
 * Turns the names callers pass into the single folded path form that stores, watches and lookups
 * compare, and maps predefined handles to their root rows. A subkey string goes through
 * SplitKeyPath, which checks and folds each part, and JoinPath appends those parts to a base path
 * that must already be folded. The ancestor tests and ParentPath then work on finished paths by
 * plain byte comparison, so an unfolded path would simply fail to match. The root table is
 * constant and nothing here keeps other state, so calls may come in any order.
 */
#include "key_path.h"

#include "handset/errors.h"
#include "handset/host/text.h"
#include "handset/registry.h"

namespace hs::registry {

namespace {
// RootOfPath compares the path column byte for byte, so it has to be in folded form. ResolveKey
// uses a root's position in this array as an index into its own objects.
const RootKey kRoots[] = {
    {HKEY_CLASSES_ROOT, 1, "hkey_classes_root", L"HKEY_CLASSES_ROOT", L"HKCR"},
    {HKEY_CURRENT_USER, 2, "hkey_current_user", L"HKEY_CURRENT_USER", L"HKCU"},
    {HKEY_LOCAL_MACHINE, 3, "hkey_local_machine", L"HKEY_LOCAL_MACHINE", L"HKLM"},
};
}  // namespace

const RootKey* FindRoot(HKEY handle) {
    for (const auto& r : kRoots) {
        if (r.handle == handle) return &r;
    }
    return nullptr;
}

const RootKey* FindRootByName(std::wstring_view name) {
    for (const auto& r : kRoots) {
        if (EqualsNoCase(name, r.name) || EqualsNoCase(name, r.shortName)) return &r;
    }
    return nullptr;
}

const RootKey* FindRootById(int64_t id) {
    for (const auto& r : kRoots) {
        if (r.id == id) return &r;
    }
    return nullptr;
}

const RootKey* RootOfPath(std::string_view path) {
    for (const auto& r : kRoots) {
        if (IsAtOrBelow(path, r.path)) return &r;
    }
    return nullptr;
}

const RootKey* AllRoots(size_t* count) {
    *count = sizeof kRoots / sizeof kRoots[0];
    return kRoots;
}

std::string FoldName(std::wstring_view name) {
    return ToUtf8(LowerCase(name));
}

bool IsStorableName(std::wstring_view name) {
    // The explicit length 3 puts the NUL into the searched set; as a plain C string the literal
    // would end before it.
    return name.find_first_of(std::wstring_view(L"\r\n\0", 3)) == std::wstring_view::npos;
}

LONG SplitKeyPath(std::wstring_view subkey, std::vector<KeyPart>* parts) {
    parts->clear();
    size_t start = 0;
    // An empty subkey gives one pass with nothing to add, so the result is success with no parts,
    // which callers take as the base key itself. For "a\\b" with a doubled backslash, the middle
    // pass has end equal to start and adds nothing, leaving "a" and "b".
    while (start <= subkey.size()) {
        size_t end = subkey.find(L'\\', start);
        if (end == std::wstring_view::npos) end = subkey.size();
        if (end > start) {
            std::wstring_view name = subkey.substr(start, end - start);
            if (name.size() > kMaxKeyNameChars || !IsStorableName(name) || parts->size() >= kMaxKeyDepth)
                return ERROR_INVALID_PARAMETER;
            parts->push_back({std::wstring(name), FoldName(name)});
        }
        start = end + 1;
    }
    return ERROR_SUCCESS;
}

std::string JoinPath(std::string_view base, const std::vector<KeyPart>& parts, size_t count) {
    std::string path(base);
    for (size_t i = 0; i < count; ++i) {
        path += '\\';
        path += parts[i].folded;
    }
    return path;
}

bool IsAtOrBelow(std::string_view path, std::string_view ancestor) {
    // The character after the prefix must be a backslash, or "root\soft" would count as an
    // ancestor of "root\software". The size tests come first so that the index stays inside the
    // path.
    return path.size() >= ancestor.size() && path.compare(0, ancestor.size(), ancestor) == 0 &&
           (path.size() == ancestor.size() || path[ancestor.size()] == '\\');
}

bool IsBelow(std::string_view path, std::string_view ancestor) {
    return path.size() > ancestor.size() && IsAtOrBelow(path, ancestor);
}

std::string_view ParentPath(std::string_view path) {
    // The result is a view into the argument and lives no longer than it does: "a\b\c" gives
    // "a\b".
    size_t cut = path.rfind('\\');
    return cut == std::string_view::npos ? std::string_view() : path.substr(0, cut);
}

}  // namespace hs::registry
