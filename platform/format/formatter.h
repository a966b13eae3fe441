// The layer's printf engine, shared by every member of the printf family.
#pragma once

#include <cstdarg>

#include "output.h"

namespace hs::format {

// Formats with the platform's meaning of the conversions (see handset/strings.h). Does not
// terminate the output; the caller decides how its function ends the text.
template <class CharT>
void FormatTo(Output<CharT>& out, const CharT* format, va_list args);

extern template void FormatTo<wchar_t>(Output<wchar_t>&, const wchar_t*, va_list);
extern template void FormatTo<char>(Output<char>&, const char*, va_list);

}  // namespace hs::format
