/*
 * Validates resource blobs and finds entries in them by type, name and language. Add checks a
 * blob's header, records and name offsets once, and the lookups rely on that to follow offsets
 * without bounds checks of their own. AddSection walks a run of padded blobs and passes each to
 * Add. The set keeps pointers into the caller's bytes, so these must outlive it; Find returns
 * records inside them, and Owns and Data trace such a record back to its blob by address.
 */
#include "resource_blob.h"

#include <cstring>
#include <string_view>

#include "handset/errors.h"
#include "handset/host/text.h"

namespace hs::modules {

namespace {
constexpr size_t kHeaderSize = 16;
constexpr size_t kAlign = 16;

uint32_t Word(const unsigned char* p) {
    uint32_t v;
    // Copying the bytes avoids any demand on the pointer's alignment.
    std::memcpy(&v, p, sizeof v);
    return v;
}

size_t RoundUp(size_t n) {
    return (n + kAlign - 1) / kAlign * kAlign;
}

// A name record at `offset`: length, then length + 1 characters ending in 0.
bool NameOk(const unsigned char* blob, size_t size, size_t namesStart, uint32_t offset) {
    // The subtraction cannot wrap, because Add has already required at least the 16 header bytes.
    if (offset < namesStart || offset % 4 != 0 || offset > size - 4) return false;
    uint64_t length = Word(blob + offset);
    // Computed in 64 bits so that a huge length cannot wrap. With 4-byte characters, offset 64 and
    // length 3 give end 84, and the terminator is read at 80.
    uint64_t end = offset + 4 + (length + 1) * sizeof(wchar_t);
    if (end > size) return false;
    return Word(blob + end - sizeof(wchar_t)) == 0;
}

bool IdOk(const unsigned char* blob, size_t size, size_t namesStart, uint32_t field) {
    // With kNamed set, the other bits are the offset of a name record; without it the field is a
    // numeric id of 16 bits.
    if (field & kNamed) return NameOk(blob, size, namesStart, field & ~kNamed);
    return field < 0x10000;
}

std::wstring_view NameAt(const unsigned char* blob, uint32_t offset) {
    uint32_t length = Word(blob + offset);
    return {reinterpret_cast<const wchar_t*>(blob + offset + 4), length};
}

// Whether a stored type or name matches what the caller asked for: an id, "#123" or a name.
bool Matches(const unsigned char* blob, uint32_t field, LPCWSTR query) {
    // An id in pointer form must be handled first, as it cannot be dereferenced.
    if (IS_INTRESOURCE(query)) return field == LOWORD(query);
    if (query[0] == L'#') {
        uint32_t id = 0;
        const wchar_t* p = query + 1;
        if (!*p) return false;
        for (; *p; ++p) {
            // Testing id before the multiplication keeps it at 655359 or less, so it cannot
            // overflow. A lone "#" or a non-digit matches nothing.
            if (*p < L'0' || *p > L'9' || id > 0xFFFF) return false;
            id = id * 10 + static_cast<uint32_t>(*p - L'0');
        }
        return field == id;
    }
    if (!(field & kNamed)) return false;
    return EqualsNoCase(NameAt(blob, field & ~kNamed), query);
}

// Lower is better: the preferred language, its neutral and other sublanguages, then the neutral
// languages, US English, any English, anything.
int LanguageRank(uint32_t language, WORD preferred) {
    // With 0x0407 preferred, 0x0407 ranks 0, 0x0007 ranks 1, 0x0807 ranks 2, 0 ranks 3, 0x0400
    // ranks 4, 0x0409 ranks 5, 0x0809 ranks 6 and 0x040C ranks 7.
    if (language == preferred) return 0;
    if (language == MAKELANGID(PRIMARYLANGID(preferred), 0)) return 1;
    if (PRIMARYLANGID(language) == PRIMARYLANGID(preferred)) return 2;
    if (language == 0) return 3;
    if (language == MAKELANGID(0, 1)) return 4;
    if (language == 0x0409) return 5;
    if (PRIMARYLANGID(language) == 0x09) return 6;
    return 7;
}
}  // namespace

bool ResourceSet::Add(const unsigned char* blob, size_t size) {
    // The records are read in place through a cast, so the blob must be aligned for them.
    if (!blob || reinterpret_cast<uintptr_t>(blob) % alignof(ResourceEntryRecord) != 0) return false;
    if (size < kHeaderSize || std::memcmp(blob, "HSRC", 4) != 0 || Word(blob + 4) != 1) return false;
    size_t declared = Word(blob + 8);
    uint64_t count = Word(blob + 12);
    if (declared < kHeaderSize || declared > size) return false;
    uint64_t namesStart = kHeaderSize + count * sizeof(ResourceEntryRecord);
    if (namesStart > declared) return false;
    // Adding the same blob again succeeds without a second copy in the list.
    for (const Blob& b : blobs_) {
        if (b.bytes == blob) return true;
    }
    auto* entries = reinterpret_cast<const ResourceEntryRecord*>(blob + kHeaderSize);
    for (uint64_t i = 0; i < count; ++i) {
        const ResourceEntryRecord& e = entries[i];
        if (!IdOk(blob, declared, namesStart, e.type) || !IdOk(blob, declared, namesStart, e.name))
            return false;
        if (e.language > 0xFFFF || e.offset % 4 != 0 || e.offset < namesStart) return false;
        if (static_cast<uint64_t>(e.offset) + e.size > declared) return false;
    }
    // Reached only when every record has passed, so a refused blob leaves the set unchanged.
    blobs_.push_back(Blob{blob, declared, static_cast<uint32_t>(count)});
    return true;
}

bool ResourceSet::AddSection(const unsigned char* section, size_t size) {
    size_t pos = 0;
    while (pos + kHeaderSize <= size) {
        const unsigned char* p = section + pos;
        if (std::memcmp(p, "HSRC", 4) == 0) {
            size_t declared = Word(p + 8);
            if (!Add(p, size - pos)) return false;
            // Add has accepted the blob, so declared is at least 16 and the walk moves on. A blob
            // of 100 bytes advances it by 112.
            pos += RoundUp(declared);
            continue;
        }
        static const unsigned char kZero[kHeaderSize] = {};
        if (std::memcmp(p, kZero, kHeaderSize) != 0) return false;
        pos += kHeaderSize;  // padding the linker or the sanitizers put between blobs
    }
    return true;
}

// The error narrows as entries match: type, then name, then language. It means something only when
// the result is null.
const ResourceEntryRecord* ResourceSet::Find(LPCWSTR type, LPCWSTR name, const WORD* language, WORD preferred,
                                             DWORD* error) const {
    *error = ERROR_RESOURCE_TYPE_NOT_FOUND;
    if (!type || !name) return nullptr;
    const ResourceEntryRecord* best = nullptr;
    int bestRank = 1 << 30;
    for (const Blob& b : blobs_) {
        const ResourceEntryRecord* entries = b.entries();
        for (uint32_t i = 0; i < b.count; ++i) {
            const ResourceEntryRecord& e = entries[i];
            if (!Matches(b.bytes, e.type, type)) continue;
            // The error only moves forward; a later entry that matches by type alone must not undo
            // a name already found.
            if (*error == ERROR_RESOURCE_TYPE_NOT_FOUND) *error = ERROR_RESOURCE_NAME_NOT_FOUND;
            if (!Matches(b.bytes, e.name, name)) continue;
            *error = ERROR_RESOURCE_LANG_NOT_FOUND;
            if (language) {
                if (e.language == *language) return &e;
                continue;
            }
            int rank = LanguageRank(e.language, preferred);
            // The strict comparison lets the earlier entry win a tie.
            if (rank < bestRank) {
                best = &e;
                bestRank = rank;
            }
        }
    }
    return best;
}

const ResourceSet::Blob* ResourceSet::BlobOf(const void* record) const {
    auto p = reinterpret_cast<uintptr_t>(record);
    for (const Blob& b : blobs_) {
        auto first = reinterpret_cast<uintptr_t>(b.entries());
        auto end = first + b.count * sizeof(ResourceEntryRecord);
        // The remainder test rejects an address inside the table that is not the start of a
        // record.
        if (p >= first && p < end && (p - first) % sizeof(ResourceEntryRecord) == 0) return &b;
    }
    return nullptr;
}

bool ResourceSet::Owns(const void* record) const {
    return BlobOf(record) != nullptr;
}

const unsigned char* ResourceSet::Data(const ResourceEntryRecord* record) const {
    const Blob* b = BlobOf(record);
    // The record is read only after its address is known to lie in a checked blob.
    return b ? b->bytes + record->offset : nullptr;
}

}  // namespace hs::modules
