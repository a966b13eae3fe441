/*
 * Converts between UTF-16 code units and a wide string in which each wchar_t stands for one whole
 * code point; surrogates that form no pair become 0xFFFD.
 */
#include "utf16_field.h"

#include <cstdint>

namespace geosrvc {

std::wstring ReadUtf16(const char16_t* field, size_t units) {
    std::wstring text;
    for (size_t i = 0; i < units && field[i] != 0; ++i) {
        uint32_t c = field[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && field[i + 1] >= 0xDC00 && field[i + 1] <= 0xDFFF) {
            // 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200, that is 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(field[i + 1]) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        text.push_back(wchar_t(c));
    }
    return text;
}

void WriteUtf16(const std::wstring& text, char16_t* field, size_t units) {
    if (units == 0) return;
    size_t at = 0;
    for (wchar_t wc : text) {
        auto c = static_cast<uint32_t>(wc);
        if (c == 0) break;
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c > 0xFFFF) {
            // One unit stays reserved for the NUL: with 4 units and 2 used, a pair no longer fits
            // and the text ends there.
            if (at + 2 > units - 1) break;
            c -= 0x10000;
            field[at++] = char16_t(0xD800 + (c >> 10));
            field[at++] = char16_t(0xDC00 + (c & 0x3FF));
        } else {
            if (at + 1 > units - 1) break;
            field[at++] = char16_t(c);
        }
    }
    while (at < units) field[at++] = 0;
}

}  // namespace geosrvc
