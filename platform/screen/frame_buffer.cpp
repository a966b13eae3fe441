// The frame buffer in the shared region, its damage counter and the display's vertical blank.
#include <algorithm>
#include <climits>
#include <ctime>

#include "../kernel/futex.h"
#include "handset/host/region.h"
#include "handset/host/root.h"
#include "handset/host/screen.h"

namespace hs::screen {

namespace {

constexpr uint32_t kMagic = 0x35363546;  // "F565"
constexpr uint32_t kScreenLayout = 2;    // 2: the shape word of rotation
constexpr size_t kHeaderSize = 64;
constexpr int64_t kFramesPerSecond = 60;
constexpr int64_t kBlankNs = 2'000'000;  // long enough for a poll every millisecond to see it

// The section's first 64 bytes; the pixels follow, top row first.
struct Header {
    uint32_t magic;
    int32_t width;
    int32_t height;
    int32_t stride;   // pixels
    uint32_t damage;  // the futex word viewers wait on
    uint32_t waiters;
    // Width, height and orientation in one word, so that a reader never sees half a rotation.
    uint64_t shape;
};

constexpr uint64_t Shape(int width, int height, uint32_t orientation) {
    return uint64_t(orientation) << 32 | uint64_t(uint16_t(width)) << 16 | uint16_t(height);
}

struct Mapped {
    Header* header = nullptr;
    FrameBuffer frame;
};

const Mapped& TheScreen() {
    static const Mapped mapped = [] {
        HandsetSize size = ScreenSize();
        size_t bytes = kHeaderSize + size_t(size.width) * size_t(size.height) * 2;
        void* section = RegionSection(
            "screen", bytes,
            [size](void* memory) {
                auto* h = static_cast<Header*>(memory);
                h->magic = kMagic;
                h->width = size.width;
                h->height = size.height;
                h->stride = size.width;
                h->shape = Shape(size.width, size.height, 0);
            },
            kScreenLayout);
        Mapped m;
        m.header = static_cast<Header*>(section);
        m.frame.pixels = reinterpret_cast<uint16_t*>(static_cast<char*>(section) + kHeaderSize);
        m.frame.width = m.header->width;
        m.frame.height = m.header->height;
        m.frame.stride = m.header->stride;
        return m;
    }();
    return mapped;
}

// Frames are counted from the monotonic clock's zero, which every process of the host shares.
int64_t FrameStartAfter(int64_t ns) {
    __int128 frame = (__int128(ns) * kFramesPerSecond) / 1'000'000'000 + 1;
    return int64_t((frame * 1'000'000'000 + kFramesPerSecond - 1) / kFramesPerSecond);
}

}  // namespace

FrameBuffer Screen() {
    FrameBuffer frame = TheScreen().frame;
    const uint64_t shape = __atomic_load_n(&TheScreen().header->shape, __ATOMIC_ACQUIRE);
    frame.width = int((shape >> 16) & 0xFFFF);
    frame.height = int(shape & 0xFFFF);
    frame.stride = frame.width;
    return frame;
}

uint32_t Orientation() {
    return uint32_t(__atomic_load_n(&TheScreen().header->shape, __ATOMIC_ACQUIRE) >> 32);
}

void SetOrientation(uint32_t orientation) {
    Header* h = TheScreen().header;
    const HandsetSize made = ScreenSize();
    const bool swapped = orientation == kOrientation90 || orientation == kOrientation270;
    const int width = swapped ? made.height : made.width, height = swapped ? made.width : made.height;
    if (__atomic_load_n(&h->shape, __ATOMIC_ACQUIRE) == Shape(width, height, orientation)) return;
    // What was drawn for the other shape means nothing now: the windows paint again.
    FrameBuffer frame = TheScreen().frame;
    std::fill(frame.pixels, frame.pixels + size_t(made.width) * size_t(made.height), uint16_t(0));
    h->width = width;
    h->height = height;
    h->stride = width;
    __atomic_store_n(&h->shape, Shape(width, height, orientation), __ATOMIC_RELEASE);
    Damage(RECT{0, 0, width, height});
}

void Damage(const RECT& rect) {
    if (rect.left >= rect.right || rect.top >= rect.bottom) return;
    Header* h = TheScreen().header;
    __atomic_add_fetch(&h->damage, 1, __ATOMIC_SEQ_CST);
    if (__atomic_load_n(&h->waiters, __ATOMIC_SEQ_CST) != 0) {
        kernel::FutexWake(&h->damage, INT_MAX, kernel::FutexScope::Shared);
    }
}

uint32_t DamageCount() {
    return __atomic_load_n(&TheScreen().header->damage, __ATOMIC_SEQ_CST);
}

bool WaitForDamage(uint32_t seen, DWORD timeoutMs) {
    Header* h = TheScreen().header;
    kernel::Deadline deadline = kernel::Deadline::AfterMs(timeoutMs);
    for (;;) {
        if (__atomic_load_n(&h->damage, __ATOMIC_SEQ_CST) != seen) return true;
        __atomic_add_fetch(&h->waiters, 1, __ATOMIC_SEQ_CST);
        bool woken = kernel::FutexWait(&h->damage, seen, deadline, kernel::FutexScope::Shared);
        __atomic_sub_fetch(&h->waiters, 1, __ATOMIC_SEQ_CST);
        if (!woken) return __atomic_load_n(&h->damage, __ATOMIC_SEQ_CST) != seen;
    }
}

void WaitForVerticalBlank() {
    int64_t next = FrameStartAfter(kernel::MonotonicNs());
    timespec at{time_t(next / 1'000'000'000), long(next % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
    }
}

bool InVerticalBlank() {
    __int128 scaled = __int128(kernel::MonotonicNs()) * kFramesPerSecond;
    int64_t intoFrame = int64_t(scaled % 1'000'000'000);  // ns x 60 since the frame began
    return intoFrame < kBlankNs * kFramesPerSecond;
}

void PumpFrames(FrameSink& sink, const std::function<bool()>& keepGoing, DWORD checkMs) {
    for (;;) {
        uint32_t seen = DamageCount();
        if (!sink.Present(Screen()) || !keepGoing()) return;
        while (!WaitForDamage(seen, checkMs)) {
            if (!keepGoing()) return;
        }
        // Changes that come in a burst show once, at the next blank.
        WaitForVerticalBlank();
    }
}

}  // namespace hs::screen
