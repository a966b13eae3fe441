// The self-test's darkening of a 480 x 640 copy of the screen (26/32 of 0x404040 over every 5-6-5
// pixel, in place) against pixman compositing the same solid colour OVER the same pixels. Both are
// checked to agree within one step per channel before they are timed.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <cstdlib>

#include "qfwDraw.h"
#include "selftest_dialog.h"

namespace {
constexpr int kWidth = 480, kHeight = 640, kAlpha = 26;

// One block of pixels seen two ways: the bitmap owns the memory, and the pixman image merely wraps
// `bits`. The image is therefore released before the bitmap.
struct Screen {
    HBITMAP bitmap = nullptr;
    WORD* bits = nullptr;
    pixman_image_t* image = nullptr;
    Screen() {
        void* p = nullptr;
        bitmap = CreateDIB16(nullptr, kWidth, kHeight, &p, TRUE, 16);
        bits = static_cast<WORD*>(p);
        // The stride is given in bytes, 480 x 2 = 960, a multiple of four as pixman requires.
        image = pixman_image_create_bits(PIXMAN_r5g6b5, kWidth, kHeight, reinterpret_cast<uint32_t*>(bits),
                                         kWidth * 2);
        Refill();
    }
    ~Screen() {
        pixman_image_unref(image);
        DeleteObject(bitmap);
    }
    // A picture with every channel value somewhere on it.
    void Refill() {
        // A step in x adds one to green and blue (0x21), a step in y one to red and blue (0x801);
        // WORD drops the overflow.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) bits[y * kWidth + x] = WORD(x * 0x21 + y * 0x801 + 5);
    }
};

pixman_image_t* DarkSolid() {
    // 26 x 65535 / 32 gives 53247, and 0x40 widened to 0x4040 and multiplied by that alpha gives
    // 13363.
    const uint16_t alpha = uint16_t(kAlpha * 0xFFFF / 32);
    // pixman's colours are premultiplied.
    const uint16_t grey = uint16_t(0x4040u * alpha / 0xFFFF);
    pixman_color_t colour = {grey, grey, grey, alpha};
    return pixman_image_create_solid_fill(&colour);
}

void PixmanDarken(Screen& screen, pixman_image_t* solid) {
    pixman_image_composite32(PIXMAN_OP_OVER, solid, nullptr, screen.image, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
}

// The largest distance over the three channels, each in its own steps: 0xFFFF against 0xF7DE is 1,
// although green has 63 steps and the others 31.
int Channels565Diff(WORD a, WORD b) {
    const int dr = std::abs((a >> 11) - (b >> 11)), dg = std::abs(((a >> 5) & 63) - ((b >> 5) & 63)),
              db = std::abs((a & 31) - (b & 31));
    return std::max(dr, std::max(dg, db));
}

bool SameWithinOneStep() {
    Screen ours, theirs;
    pixman_image_t* solid = DarkSolid();
    zuzu::DarkenRgb565(ours.bitmap);
    PixmanDarken(theirs, solid);
    pixman_image_unref(solid);
    long off = 0;
    // A difference of one step is let through, since the two blends may round differently.
    for (int i = 0; i < kWidth * kHeight; ++i) off += Channels565Diff(ours.bits[i], theirs.bits[i]) > 1;
    if (off) std::fprintf(stderr, "%ld pixels differ from pixman's by more than one step\n", off);
    return off == 0;
}

void BM_SelfTestDarkening(benchmark::State& state) {
    // After SkipWithError the loop below does not run, so no time is reported for a wrong result.
    if (!SameWithinOneStep()) state.SkipWithError("the darkening differs from pixman's");
    Screen screen;
    for (auto _ : state) {
        zuzu::DarkenRgb565(screen.bitmap);
        benchmark::ClobberMemory();
        state.PauseTiming();
        // The darkening works in place, so without a refill repeated passes would drift towards a
        // flat grey. The pause keeps the refill out of the measured time.
        screen.Refill();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SelfTestDarkening);

void BM_PixmanDarkening(benchmark::State& state) {
    Screen screen;
    // Made once outside the loop, so that only the compositing is timed.
    pixman_image_t* solid = DarkSolid();
    for (auto _ : state) {
        PixmanDarken(screen, solid);
        benchmark::ClobberMemory();
        state.PauseTiming();
        screen.Refill();
        state.ResumeTiming();
    }
    pixman_image_unref(solid);
}
BENCHMARK(BM_PixmanDarkening);
}  // namespace

BENCHMARK_MAIN();
