// The resources of one module: the blobs that tools/rc/hsrc.py compiles into its ".handset.rsrc"
// section, checked once and then searched by type, name and language.
//
// Blob layout (little-endian 32-bit words, 16-byte aligned, written by tools/rc/hsrc.py):
//   header  "HSRC", version 1, total size, entry count
//   entries type, name, language, data offset, data size, 0   (24 bytes each)
//           type and name: an integer id below 0x10000, or kNamed | offset of a name record
//   names   length, then length + 1 wide characters (the last one 0)
//   data    each item 16-byte aligned
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "handset/base.h"

namespace hs::modules {

constexpr const char kResourceSection[] = ".handset.rsrc";
constexpr uint32_t kNamed = 0x80000000u;

struct ResourceEntryRecord {
    uint32_t type;
    uint32_t name;
    uint32_t language;
    uint32_t offset;
    uint32_t size;
    uint32_t reserved;
};

class ResourceSet {
public:
    // Adds a compiled blob; false (and nothing added) when it is malformed. The bytes must outlive
    // the set. Adding the same blob again changes nothing.
    bool Add(const unsigned char* blob, size_t size);
    // Adds every blob of a whole resource section (blobs of several resource files, with padding
    // between them); false when the section holds something that is no blob.
    bool AddSection(const unsigned char* section, size_t size);

    bool empty() const { return blobs_.empty(); }

    // language NULL: the best of the languages present for `preferred` (see LanguageRank).
    // ERROR_RESOURCE_TYPE_NOT_FOUND,
    // ERROR_RESOURCE_NAME_NOT_FOUND or ERROR_RESOURCE_LANG_NOT_FOUND when nothing matches.
    const ResourceEntryRecord* Find(LPCWSTR type, LPCWSTR name, const WORD* language, WORD preferred,
                                    DWORD* error) const;
    bool Owns(const void* record) const;
    const unsigned char* Data(const ResourceEntryRecord* record) const;

private:
    struct Blob {
        const unsigned char* bytes;
        size_t size;
        uint32_t count;
        const ResourceEntryRecord* entries() const {
            return reinterpret_cast<const ResourceEntryRecord*>(bytes + 16);
        }
    };
    const Blob* BlobOf(const void* record) const;
    std::vector<Blob> blobs_;
};

}  // namespace hs::modules
