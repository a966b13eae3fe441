// The entry ids of the handset's stores: 4 flag bytes (zero), the mark "HSMP", the kind of object
// and its row id (8 bytes, little-endian).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "handset/base.h"

namespace hs::mapi {

enum class Kind : BYTE { kStore = 1, kFolder = 2, kMessage = 3 };
inline constexpr BYTE kEntryIdMark[4] = {'H', 'S', 'M', 'P'};
inline constexpr ULONG kEntryIdSize = 4 + 4 + 1 + 8;

inline std::string EntryId(Kind kind, int64_t id) {
    std::string bytes(kEntryIdSize, '\0');
    std::memcpy(&bytes[4], kEntryIdMark, 4);
    bytes[8] = char(kind);
    for (int i = 0; i < 8; ++i) bytes[9 + i] = char(uint64_t(id) >> (8 * i));
    return bytes;
}

inline bool ParseEntryId(ULONG size, const void* bytes, Kind* kind, int64_t* id) {
    if (bytes == nullptr || size != kEntryIdSize) return false;
    auto* b = static_cast<const BYTE*>(bytes);
    if (std::memcmp(b + 4, kEntryIdMark, 4) != 0 || b[8] < 1 || b[8] > 3) return false;
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value |= uint64_t(b[9 + i]) << (8 * i);
    *kind = Kind(b[8]);
    *id = int64_t(value);
    return true;
}

}  // namespace hs::mapi
