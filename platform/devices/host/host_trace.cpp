/*
 * Formats one trace line and passes it to OutputDebugStringW in a single call.
 */
#include "host_trace.h"

#include <cstdarg>
#include <string>

#include "handset/debug.h"
#include "handset/strings.h"

namespace hs::devices {

void Trace(const wchar_t* format, ...) {
    wchar_t line[1024];
    va_list args;
    va_start(args, format);
    int n = _vsnwprintf(line, 1024 - 2, format, args);
    va_end(args);
    // A negative count means the text did not fit: its first 1021 characters are kept.
    if (n < 0) n = 1024 - 3;
    std::wstring text = L"device host: ";
    text.append(line, size_t(n));
    text += L"\n";
    OutputDebugStringW(text.c_str());
}

}  // namespace hs::devices
