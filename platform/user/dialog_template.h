// Reading dialog templates: DLGTEMPLATE and DLGTEMPLATEEX with their items, in the platform's
// byte layout (16-bit words, UTF-16 texts, items on 4-byte boundaries).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "handset/base.h"

namespace hs::user {

// A name that is either a text or a 16-bit ordinal (0xFFFF then the number).
struct NameOrOrdinal {
    std::wstring text;
    WORD ordinal = 0;
    bool isOrdinal = false;
    bool empty() const { return !isOrdinal && text.empty(); }
};

struct DialogItem {
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    DWORD id = 0;
    NameOrOrdinal className;
    NameOrOrdinal title;
    std::vector<BYTE> creationData;
};

struct DialogTemplate {
    bool extended = false;
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    NameOrOrdinal menu;
    NameOrOrdinal className;
    std::wstring title;
    bool hasFont = false;
    WORD pointSize = 0;
    WORD weight = 0;
    bool italic = false;
    std::wstring face;
    std::vector<DialogItem> items;
};

// False when the bytes end before the template does. `size` may be SIZE_MAX for a template in
// memory whose length the caller does not say.
bool ParseDialogTemplate(const void* bytes, size_t size, DialogTemplate* out);

// The class an item's ordinal names (0x80 "BUTTON" ... 0x85 "COMBOBOX"); empty for others.
std::wstring ItemClassOfOrdinal(WORD ordinal);

}  // namespace hs::user
