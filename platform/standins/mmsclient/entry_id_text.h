// An entry id as the MMS client's stand-ins record it: its bytes in hexadecimal.
#pragma once

#include <string>

#include "handset/base.h"

namespace standin {

inline std::string HexBytes(const BYTE* bytes, ULONG size) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (ULONG i = 0; bytes != nullptr && i < size; ++i) {
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 15];
    }
    return text;
}

}  // namespace standin
