// Conversions between the layer's wchar_t text and the fixed encodings it meets at its edges.
#pragma once

#include <string>
#include <string_view>

namespace hs {

std::string ToUtf8(std::wstring_view text);
std::wstring FromUtf8(std::string_view text);  // invalid bytes become U+FFFD
// UTF-16 code units; characters above U+FFFF become surrogate pairs and back.
std::u16string ToUtf16(std::wstring_view text);
std::wstring FromUtf16(std::u16string_view text);
// Little-endian UTF-16 bytes, as files and binary records store them.
std::string ToUtf16LeBytes(std::wstring_view text);
std::wstring FromUtf16LeBytes(std::string_view bytes);

// Case-insensitive comparison as the platform compares names (simple per-character folding).
wchar_t FoldCase(wchar_t c);
bool EqualsNoCase(std::wstring_view a, std::wstring_view b);
std::wstring LowerCase(std::wstring_view text);

}  // namespace hs
