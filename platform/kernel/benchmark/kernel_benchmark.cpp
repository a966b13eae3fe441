// The cost of the uncontended paths the system takes most.
#include <benchmark/benchmark.h>
#include <windows.h>

// Times two pairs of calls on one thread, a set then a wait on an event and an enter then a leave
// of a critical section, so that neither ever blocks.
static void BM_SetEventThenWait(benchmark::State& state) {
    // Auto-reset, so each wait uses up the set before it.
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    for (auto _ : state) {
        SetEvent(e);
        benchmark::DoNotOptimize(WaitForSingleObject(e, INFINITE));
    }
    CloseHandle(e);
}
BENCHMARK(BM_SetEventThenWait);

static void BM_EnterLeaveCriticalSection(benchmark::State& state) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    for (auto _ : state) {
        EnterCriticalSection(&cs);
        LeaveCriticalSection(&cs);
    }
    DeleteCriticalSection(&cs);
}
BENCHMARK(BM_EnterLeaveCriticalSection);

BENCHMARK_MAIN();
