// Reading colours and rectangles from attribute texts.
#pragma once

#include <windows.h>

namespace qorxml {

// "r,g,b", each cut to 8 bits, as red + green * 256 + blue * 65536; 0x010101 for a text shorter
// than two characters or with fewer than three numbers.
COLORREF ReadColor(const wchar_t* text);

enum class RectText { kRect, kTooFewNumbers, kNoMemory };
// "left,top,right,bottom" split at commas and blanks; with fewer than four numbers out is zeroed.
RectText ReadRect(const wchar_t* text, RECT* out);

}  // namespace qorxml
