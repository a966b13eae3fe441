#include "case_mapping.h"

#include <cstdint>

namespace hs::format {

// The inverse of hs::FoldCase over its ranges, so that FoldCase(UpperChar(c)) == c for every
// lower-case letter it knows.
wchar_t UpperChar(wchar_t c) {
    auto u = static_cast<uint32_t>(c);
    if (u < 0x80) return (u >= 'a' && u <= 'z') ? static_cast<wchar_t>(u - 32) : c;
    if ((u >= 0xE0 && u <= 0xFE && u != 0xF7) || (u >= 0x3B1 && u <= 0x3CB && u != 0x3C2) ||
        (u >= 0x430 && u <= 0x44F) || (u >= 0xFF41 && u <= 0xFF5A)) {
        return static_cast<wchar_t>(u - 0x20);
    }
    if (u >= 0x450 && u <= 0x45F) return static_cast<wchar_t>(u - 0x50);
    if (((u >= 0x101 && u <= 0x137) || (u >= 0x14B && u <= 0x177) || (u >= 0x461 && u <= 0x4FF)) && (u & 1)) {
        return static_cast<wchar_t>(u - 1);
    }
    if (((u >= 0x13A && u <= 0x148) || (u >= 0x17A && u <= 0x17E)) && !(u & 1))
        return static_cast<wchar_t>(u - 1);
    return c;
}

}  // namespace hs::format
