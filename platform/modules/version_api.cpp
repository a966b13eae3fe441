// GetFileVersionInfo and VerQueryValue: the version resource of a program or library file, read
// from the file without loading it.
//
// The version resource is a tree of nodes (tools/rc/hsrc.py writes it), each 4-byte aligned:
//   length (bytes, children included), value length (bytes), type (0 binary, 1 text), key length,
//   key characters and a 0, the value (padded to 4), the children.
// The root's key is "VS_VERSION_INFO" and its value the VS_FIXEDFILEINFO.
#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "elf_section.h"
#include "handset/host/text.h"
#include "module_list.h"

namespace hs::modules {

namespace {
constexpr size_t kNodeHeader = 16;

uint32_t Word(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

size_t Align4(size_t n) {
    return (n + 3) & ~size_t{3};
}

struct Node {
    const unsigned char* value = nullptr;
    uint32_t valueLength = 0;
    uint32_t type = 0;
    std::wstring key;
    const unsigned char* children = nullptr;
    const unsigned char* end = nullptr;
};

// The node at p, which must end by limit.
bool ParseNode(const unsigned char* p, const unsigned char* limit, Node* node) {
    if (limit - p < static_cast<ptrdiff_t>(kNodeHeader)) return false;
    uint64_t length = Word(p);
    uint64_t valueLength = Word(p + 4);
    uint64_t keyLength = Word(p + 12);
    if (length < kNodeHeader || length > static_cast<uint64_t>(limit - p)) return false;
    uint64_t valueOffset = kNodeHeader + (keyLength + 1) * sizeof(wchar_t);
    if (valueOffset > length || valueLength > length - valueOffset) return false;
    node->key.resize(keyLength);
    std::memcpy(node->key.data(), p + kNodeHeader, keyLength * sizeof(wchar_t));
    node->type = Word(p + 8);
    node->value = p + valueOffset;
    node->valueLength = static_cast<uint32_t>(valueLength);
    node->end = p + length;
    node->children = p + std::min<uint64_t>(length, Align4(valueOffset + valueLength));
    return true;
}

// The version block of a file, as GetFileVersionInfo hands it out.
DWORD ReadVersion(LPCWSTR file, std::vector<unsigned char>* block) {
    std::string path;
    if (!file) return ERROR_INVALID_PARAMETER;
    if (!ModuleList::Get().ResolveFile(file, &path)) return ERROR_FILE_NOT_FOUND;
    std::vector<unsigned char> section;
    DWORD error = ReadElfSection(path, kResourceSection, &section);
    if (error == ERROR_RESOURCE_DATA_NOT_FOUND) return ERROR_RESOURCE_TYPE_NOT_FOUND;
    if (error != ERROR_SUCCESS) return error;
    ResourceSet resources;
    if (!resources.AddSection(section.data(), section.size())) return ERROR_BAD_EXE_FORMAT;
    const ResourceEntryRecord* record =
        resources.Find(RT_VERSION, MAKEINTRESOURCE(1), nullptr, PreferredResourceLanguage(), &error);
    if (!record) return ERROR_RESOURCE_TYPE_NOT_FOUND;
    const unsigned char* data = resources.Data(record);
    Node root;
    if (!ParseNode(data, data + record->size, &root)) return ERROR_BAD_EXE_FORMAT;
    block->assign(data, root.end);
    return ERROR_SUCCESS;
}
}  // namespace

}  // namespace hs::modules

extern "C" {

DWORD GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle) {
    if (lpdwHandle) *lpdwHandle = 0;
    std::vector<unsigned char> block;
    DWORD error = hs::modules::ReadVersion(lptstrFilename, &block);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return 0;
    }
    return static_cast<DWORD>(block.size());
}

BOOL GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData) {
    if (!lpData || dwLen == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<unsigned char> block;
    DWORD error = hs::modules::ReadVersion(lptstrFilename, &block);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    size_t n = std::min<size_t>(dwLen, block.size());
    if (n < block.size()) {
        // A cut block says so in its root, so that VerQueryValue never reads past the caller's buffer.
        uint32_t cut = static_cast<uint32_t>(n & ~size_t{3});
        std::memcpy(block.data(), &cut, n < sizeof cut ? n : sizeof cut);
    }
    std::memcpy(lpData, block.data(), n);
    return TRUE;
}

BOOL VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen) {
    using hs::modules::Node;
    if (lplpBuffer) *lplpBuffer = nullptr;
    if (puLen) *puLen = 0;
    if (!pBlock || !lpSubBlock || !lplpBuffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto* start = static_cast<const unsigned char*>(pBlock);
    uint32_t rootLength;
    std::memcpy(&rootLength, start, sizeof rootLength);
    Node node;
    if (!hs::modules::ParseNode(start, start + rootLength, &node)) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    std::wstring_view path(lpSubBlock);
    while (!path.empty()) {
        size_t cut = path.find(L'\\');
        std::wstring_view part = path.substr(0, cut);
        path.remove_prefix(cut == std::wstring_view::npos ? path.size() : cut + 1);
        if (part.empty()) continue;
        bool found = false;
        for (const unsigned char* p = node.children; p < node.end;) {
            Node child;
            if (!hs::modules::ParseNode(p, node.end, &child)) break;
            if (hs::EqualsNoCase(child.key, part)) {
                node = child;
                found = true;
                break;
            }
            p += hs::modules::Align4(child.end - p);
        }
        if (!found) {
            SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
            return FALSE;
        }
    }
    *lplpBuffer = const_cast<unsigned char*>(node.value);
    if (puLen) *puLen = node.type == 1 ? node.valueLength / sizeof(wchar_t) : node.valueLength;
    return TRUE;
}

}  // extern "C"
