/*
 * Decides which row routines callers get. The CPU is probed once, the width in use starts at that
 * limit and sits in one atomic, and each lookup turns it into a constant table or null.
 */
#include "base/pixel_rows.h"

#include <atomic>

namespace pixel_rows {

#if defined(__x86_64__)
extern const VectorRows kSse2Rows;
#if defined(PELARA_ROWS_AVX2)
extern const VectorRows kAvx2Rows;
#endif
#endif

namespace {

Width CpuWidth() {
#if defined(__x86_64__) && defined(PELARA_ROWS_AVX2)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return Width::Avx2;
#endif
#if defined(__x86_64__)
    return Width::Sse2;
#else
    return Width::Portable;
#endif
}

std::atomic<Width>& Current() {
    static std::atomic<Width> width{Widest()};
    return width;
}

}  // namespace

Width Widest() {
    static const Width widest = CpuWidth();
    return widest;
}

Width SetWidth(Width width) {
    // The comparison relies on the enumerators being declared from narrowest to widest.
    if (width > Widest()) width = Widest();
    return Current().exchange(width);
}

const VectorRows* Vector() {
    // Relaxed order is enough, because the tables are constants and nothing else is published with
    // the width.
    switch (Current().load(std::memory_order_relaxed)) {
#if defined(__x86_64__)
#if defined(PELARA_ROWS_AVX2)
        case Width::Avx2:
            return &kAvx2Rows;
#endif
        case Width::Sse2:
            return &kSse2Rows;
#endif
        default:
            return nullptr;
    }
}

}  // namespace pixel_rows
