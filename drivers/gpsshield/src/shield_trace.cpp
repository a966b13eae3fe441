/*
 * Formats trace messages into fixed buffers and sends them to the debug output through one common
 * writer. TraceAt handles single messages, while a TraceScope writes one line when built and two
 * when destroyed.
 */
#include "shield_trace.h"

#include <cstdarg>
#include <cstring>

namespace gpsshield {

namespace {
void Write(const char* file, int line, const char* function, const wchar_t* message) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const char* base = std::strrchr(file, '/');
    base = base ? base + 1 : file;
    wchar_t prefix[1024];
    StringCchPrintfW(prefix, 1024, L"[%04d/%02d/%02d %02d:%02d:%02d][%hs][%d][%hs]", now.wYear, now.wMonth,
                     now.wDay, now.wHour, now.wMinute, now.wSecond, base, line, function);
    // Passing the text as an argument keeps a percent sign in it from being read as a format.
    NKDbgPrintfW(L"%s", prefix);
    NKDbgPrintfW(L"%s", message);
    NKDbgPrintfW(L"\n");
}
}  // namespace

void TraceAt(const char* file, int line, const char* function, const wchar_t* format, ...) {
    wchar_t message[1024];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 1023 characters and still terminated.
    StringCchVPrintfW(message, 1024, format, args);
    va_end(args);
    Write(file, line, function, message);
}

TraceScope::TraceScope(const char* file, int line, const char* function)
    : file_(file), line_(line), function_(function), start_(GetTickCount()) {
    wchar_t text[256];
    StringCchPrintfW(text, 256, L"[Enter]%hs", function);
    Write(file, line, function, text);
}

TraceScope::~TraceScope() {
    wchar_t text[256];
    StringCchPrintfW(text, 256, L"[Exit]%hs", function_);
    Write(file_, line_, function_, text);
    // Unsigned subtraction stays right when the tick count wraps once.
    StringCchPrintfW(text, 256, L"[Duration]%u", unsigned(GetTickCount() - start_));
    Write(file_, line_, function_, text);
}

}  // namespace gpsshield
