// What a loaded tree keeps of its file: the attributes of an element as places in the file's
// characters, decoded when the element's attribute table is first used.
#pragma once

#include <cstdint>

#include "xml_charset.h"

namespace qorxml {

// The loaded file's characters: bytes in the system code page (ansi set) or decoded text.
struct LoadedSource {
    const unsigned char* bytes;
    const wchar_t* wide;
    const AnsiCharset* ansi;

    // The characters at offset, widened, into out (which holds length + 1).
    void Copy(uint32_t offset, uint32_t length, wchar_t* out) const {
        if (ansi) {
            ansi->Widen(bytes + offset, length, out);
        } else {
            WideCharset().Widen(wide + offset, length, out);
        }
        out[length] = L'\0';
    }
};

// Offsets and lengths in characters of the source. Files are smaller than 4 GB.
struct LoadedAttribute {
    uint32_t name;
    uint32_t value;
    uint32_t valueLength;
    uint16_t nameLength;  // at most kXmlMaxName
};

}  // namespace qorxml
