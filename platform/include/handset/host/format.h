// The layer's own formatter with the platform's meaning of the printf conversions:
// in a wide format %s is wide and %S narrow, %hs narrow, %ls wide, %I64d 64 bits.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

namespace hs::format {

std::wstring VFormat(const wchar_t* format, va_list args);
std::wstring Format(const wchar_t* format, ...);
// Narrow formats: %s narrow, %S wide.
std::string VFormatNarrow(const char* format, va_list args);
std::string FormatNarrow(const char* format, ...);

// Into a fixed buffer without allocating: keeps at most capacity - 1 characters and the
// terminating zero (nothing for capacity 0) and returns the length the whole text needs, so a
// result >= capacity means the text was cut.
size_t VFormatInto(wchar_t* buffer, size_t capacity, const wchar_t* format, va_list args);
size_t VFormatNarrowInto(char* buffer, size_t capacity, const char* format, va_list args);

}  // namespace hs::format
