#include "xml_charset.h"

namespace qorxml {

const AnsiCharset* AnsiCharset::System() {
    // Windows-1252 gives every byte one character of its own, so reading the bytes through this
    // table reads exactly what one conversion of the whole file would give.
    static const AnsiCharset* const system = []() -> const AnsiCharset* {
        static AnsiCharset table;
        if (GetACP() != 1252) return nullptr;
        WideCharset wide;
        for (int b = 0; b < 256; ++b) {
            char byte = static_cast<char>(b);
            wchar_t c = 0;
            if (MultiByteToWideChar(CP_ACP, 0, &byte, 1, &c, 1) != 1) return nullptr;
            if (b < 0x80 && c != static_cast<wchar_t>(b)) return nullptr;
            table.m_characters[b] = c;
            table.m_classes[b] = static_cast<unsigned char>(wide.Class(c));
            if (b >= 0x80 && (table.m_classes[b] & kSpace)) table.m_highSpaces = true;
        }
        return &table;
    }();
    return system;
}

}  // namespace qorxml
