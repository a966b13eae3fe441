// The settings programs' benchmark program: each source adds its figures.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
