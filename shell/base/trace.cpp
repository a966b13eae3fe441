#include "base/trace.h"

namespace {
constexpr size_t kLineChars = 512;
constexpr wchar_t kLineEnd[] = L"\r\n";
// Room for the text; the line end and the NUL always fit after it.
constexpr size_t kTextChars = kLineChars - (sizeof(kLineEnd) / sizeof(wchar_t) - 1);
}  // namespace

void DebugTrace(const wchar_t* format, ...) {
    if (format == nullptr) return;
    wchar_t line[kLineChars];
    line[0] = L'\0';  // the formatter terminates whatever it writes
    va_list args;
    va_start(args, format);
    // Bounded formatting: a longer message loses its tail (cut and terminated), never the line end.
    StringCchVPrintfW(line, kTextChars, format, args);
    va_end(args);
    size_t length = wcsnlen(line, kTextChars - 1);
    line[length] = L'\r';
    line[length + 1] = L'\n';
    line[length + 2] = L'\0';
    OutputDebugStringW(line);
}
