// Fixed UTF-16 fields of the kit's and the service's records, read and written within their size.
#pragma once

#include <cstddef>
#include <string>

namespace geosrvc {

// The text of a field of `units` code units: up to its first NUL, never past its end.
std::wstring ReadUtf16(const char16_t* field, size_t units);
// The text into a field of `units` code units, cut to fit with its NUL (a cut never splits a
// surrogate pair); the rest of the field is zero-filled.
void WriteUtf16(const std::wstring& text, char16_t* field, size_t units);

template <size_t N>
std::wstring ReadUtf16(const char16_t (&field)[N]) {
    return ReadUtf16(field, N);
}
template <size_t N>
void WriteUtf16(const std::wstring& text, char16_t (&field)[N]) {
    WriteUtf16(text, field, N);
}

}  // namespace geosrvc
