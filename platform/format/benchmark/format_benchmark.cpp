// Formatting one log line, as the logging library writes one per message.
#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdio>
#include <cwchar>

#include "handset/host/format.h"

namespace {

// In a wide format the engine reads a plain %s as a wide string, so the arguments below are all
// L"" literals.
constexpr const wchar_t* kLine = L"[%02d:%02d:%02d:%03d][%s][%s][%s][%s#%d][%u]%s\n";

// VFormatInto takes a va_list, so this variadic wrapper packs the arguments for it and must pair
// va_start with va_end.
size_t FormatLine(wchar_t* buffer, size_t capacity, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    size_t n = hs::format::VFormatInto(buffer, capacity, format, args);
    va_end(args);
    return n;
}

void BM_LogLineIntoBuffer(benchmark::State& state) {
    wchar_t buffer[1024];
    for (auto _ : state) {
        size_t n = FormatLine(buffer, 1024, kLine, 12, 34, 56, 789, L"Pelara2D", L"qorFrame", L"Info",
                              L"FrameControl.cpp", 1234, 5678u, L"FrameControl::OnPaint done in 4 ms");
        // The results are otherwise unused; without these calls the compiler could drop the work
        // being timed.
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_LogLineIntoBuffer);

// Besides the formatting, each pass pays for building and destroying the returned string.
void BM_LogLineIntoString(benchmark::State& state) {
    for (auto _ : state) {
        std::wstring text =
            hs::format::Format(kLine, 12, 34, 56, 789, L"Pelara2D", L"qorFrame", L"Info", L"FrameControl.cpp",
                               1234, 5678u, L"FrameControl::OnPaint done in 4 ms");
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_LogLineIntoString);

// The C library's swprintf with the standard spelling of the same line, for the record.
#pragma push_macro("swprintf")
#undef swprintf
// Standard wide printf reads %s as a narrow string, so this copy of the line spells the fields
// %ls; keep it in step with kLine.
void BM_LogLineHostSwprintf(benchmark::State& state) {
    wchar_t buffer[1024];
    for (auto _ : state) {
        int n = std::swprintf(buffer, 1024, L"[%02d:%02d:%02d:%03d][%ls][%ls][%ls][%ls#%d][%u]%ls\n", 12, 34,
                              56, 789, L"Pelara2D", L"qorFrame", L"Info", L"FrameControl.cpp", 1234, 5678u,
                              L"FrameControl::OnPaint done in 4 ms");
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buffer);
    }
}
#pragma pop_macro("swprintf")
BENCHMARK(BM_LogLineHostSwprintf);

// Only floating-point fields, with no integers or strings, so a change in the double conversion
// shows up here undiluted.
void BM_FloatField(benchmark::State& state) {
    wchar_t buffer[64];
    for (auto _ : state) {
        size_t n = FormatLine(buffer, 64, L"%.7f,%.7f", 13.4049540, 52.5200066);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_FloatField);

}  // namespace

BENCHMARK_MAIN();
