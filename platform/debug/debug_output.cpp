// The platform's debug output: everything goes to the handset's debug log.
#include <cstdarg>
#include <cwchar>

#include "handset/debug.h"
#include "handset/host/debuglog.h"
#include "handset/host/format.h"

extern "C" void OutputDebugStringW(LPCWSTR lpOutputString) {
    if (lpOutputString) hs::debuglog::Write(lpOutputString);
}

extern "C" void NKDbgPrintfW(LPCWSTR lpszFmt, ...) {
    if (!lpszFmt) return;
    va_list args;
    va_start(args, lpszFmt);
    std::wstring text = hs::format::VFormat(lpszFmt, args);
    va_end(args);
    hs::debuglog::Write(text);
}
