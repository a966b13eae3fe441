// The layer's own formatter with the platform's meaning of the printf conversions:
// in a wide format %s is wide and %S narrow, %hs narrow, %ls wide, %I64d 64 bits.
#pragma once

#include <cstdarg>
#include <string>

namespace hs::format {

std::wstring VFormat(const wchar_t* format, va_list args);
std::wstring Format(const wchar_t* format, ...);
// Narrow formats: %s narrow, %S wide.
std::string VFormatNarrow(const char* format, va_list args);

}  // namespace hs::format
