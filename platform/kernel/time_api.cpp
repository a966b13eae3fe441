// The tick count and the performance counter, both from the host's monotonic clock, so that they
// agree between the handset's processes and with the waits' time-outs.
#include <atomic>
#include <cstdlib>

#include "futex.h"
#include "handset/host/kernel.h"
#include "handset/kernel.h"

namespace {
constexpr int64_t kCounterFrequency = 10'000'000;  // 100 ns

std::atomic<uint32_t>& Offset() {
    static std::atomic<uint32_t>* offset = [] {
        const char* env = std::getenv("HANDSET_TICK_OFFSET");
        return new std::atomic<uint32_t>(env ? uint32_t(std::strtoul(env, nullptr, 0)) : 0u);
    }();
    return *offset;
}
}  // namespace

namespace hs::kernel {
void SetTickCountOffset(uint32_t offset) {
    Offset().store(offset);
}
}  // namespace hs::kernel

extern "C" DWORD GetTickCount(void) {
    return uint32_t(hs::kernel::MonotonicNs() / 1000000) + Offset().load(std::memory_order_relaxed);
}

extern "C" BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount) {
    if (!lpPerformanceCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    lpPerformanceCount->QuadPart = hs::kernel::MonotonicNs() / (1000000000 / kCounterFrequency);
    return TRUE;
}

extern "C" BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency) {
    if (!lpFrequency) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    lpFrequency->QuadPart = kCounterFrequency;
    return TRUE;
}
