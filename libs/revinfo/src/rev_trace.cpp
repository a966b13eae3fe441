/*
 * Builds trace lines in fixed stack buffers and passes them to OutputDebugStringW. RevTraceAt and
 * RevTraceFinish share one once flag, so the header is written once, before the first line of
 * whichever thread gets there first, and also when a log holds nothing but its end. Text that is
 * too long is cut, not refused.
 */
#include "rev_trace.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace revinfo {
namespace {

std::once_flag g_started;

// Maps each byte to one wide character; the step through unsigned char keeps bytes from 0x80 up
// from turning into sign-extended values.
std::wstring Widened(const char* text) {
    std::wstring wide;
    for (; *text; ++text) wide += static_cast<wchar_t>(static_cast<unsigned char>(*text));
    return wide;
}

void WriteHeader() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    wchar_t executable[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, executable, MAX_PATH);
    wchar_t line[1024];
    _snwprintf(line, 1023,
               L"=============================================\r\n"
               L"Log is started on %02u.%02u.%04u, at %02u:%02u:%02u:%03u, executable: %s (ProcID: 0x%08x), "
               L"compile time : %s %s\r\n",
               now.wDay, now.wMonth, now.wYear, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds,
               executable, static_cast<unsigned>(GetCurrentProcessId()), Widened(__DATE__).c_str(),
               Widened(__TIME__).c_str());
    // _snwprintf leaves out the terminator when the text fills its limit, so the last slot is set
    // by hand.
    line[1023] = 0;
    OutputDebugStringW(line);
}

}  // namespace

void RevTraceAt(const char* file, int sourceLine, const wchar_t* format, ...) {
    std::call_once(g_started, WriteHeader);
    wchar_t message[512];
    va_list args;
    va_start(args, format);
    _vsnwprintf(message, 511, format, args);
    va_end(args);
    message[511] = 0;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    // Ends up just after the last slash of either kind: src/trace/b.cpp gives b.cpp.
    const char* name = file;
    for (const char* at = file; *at; ++at)
        if (*at == '/' || *at == '\\') name = at + 1;
    wchar_t time[64];
    _snwprintf(time, 63, L"%02u:%02u:%02u(%I64d)", now.wHour, now.wMinute, now.wSecond, counter.QuadPart);
    time[63] = 0;
    wchar_t line[1024];
    _snwprintf(line, 1023, L"%s %s thr 0x%08X : %s%s\t(%s,%d)\r\n", L"[RevInfo]", time,
               static_cast<unsigned>(GetCurrentThreadId()), message, L"", Widened(name).c_str(), sourceLine);
    line[1023] = 0;
    OutputDebugStringW(line);
}

void RevTraceFinish() {
    std::call_once(g_started, WriteHeader);
    OutputDebugStringW(L"Log finished\r\n");
}

}  // namespace revinfo
