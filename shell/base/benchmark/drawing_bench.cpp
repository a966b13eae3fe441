// The shell's 16-bit fills, blends and masked composites on a 480 x 640 frame, each beside the
// pixman operation that does the same work. ratio.py prints the ratios.
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <windows.h>

#include <cstdint>
#include <vector>

#include "base/dib_composite.h"
#include "base/drawing.h"
#include "base/pixels565.h"

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 640;
constexpr int kPixels = kWidth * kHeight;

// A grey level that runs across the frame, so that every blend path is taken.
uint8_t Grey(int x, int y) {
    return uint8_t((x * 7 + y * 3) & 0xFF);
}
WORD Grey565(uint8_t g) {
    return WORD(((g >> 3) << 11) | ((g >> 2) << 5) | (g >> 3));
}

// A 16- or 24-bit top-down section and a pixman image over the same pixels.
struct Frame {
    HBITMAP bitmap = nullptr;
    uint8_t* bits = nullptr;
    int rowBytes = 0;
    pixman_image_t* image = nullptr;

    explicit Frame(int depth, int width = kWidth, int height = kHeight) {
        void* p = nullptr;
        bitmap = CreateRGBDIBEx(nullptr, width, height, &p, 1, depth);
        bits = static_cast<uint8_t*>(p);
        rowBytes = ((width * depth + 31) & ~31) / 8;
        image = pixman_image_create_bits(depth == 16 ? PIXMAN_r5g6b5 : PIXMAN_r8g8b8, width, height,
                                         reinterpret_cast<uint32_t*>(bits), rowBytes);
    }
    ~Frame() {
        pixman_image_unref(image);
        DeleteObject(bitmap);
    }
    WORD* words() { return reinterpret_cast<WORD*>(bits); }
};

void Fill16(Frame& f, WORD seed) {
    for (int i = 0; i < kPixels; ++i) f.words()[i] = WORD(seed + i * 0x0841);
}
void Fill24(Frame& f, uint8_t seed) {
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth * 3; ++x) f.bits[y * f.rowBytes + x] = uint8_t(seed + x + y);
}
void SetBytes(benchmark::State& state, int bytesPerPixel) {
    state.SetBytesProcessed(int64_t(state.iterations()) * kPixels * bytesPerPixel);
}

// ------------------------------------------------------------------------------------------
// Solid fill (a colour whose bytes differ: the pixel path)

void BM_Fill565Rect(benchmark::State& state) {
    Frame f(16);
    for (auto _ : state) {
        Fill565Rect(f.words(), kWidth, kHeight, 0, 0, kWidth, kHeight, 0x0000FF);
        benchmark::ClobberMemory();
    }
    SetBytes(state, 2);
}
BENCHMARK(BM_Fill565Rect);

void BM_PixmanFill565(benchmark::State& state) {
    Frame f(16);
    for (auto _ : state) {
        pixman_fill(reinterpret_cast<uint32_t*>(f.bits), f.rowBytes / 4, 16, 0, 0, kWidth, kHeight, 0xF800);
        benchmark::ClobberMemory();
    }
    SetBytes(state, 2);
}
BENCHMARK(BM_PixmanFill565);

// ------------------------------------------------------------------------------------------
// Constant alpha 5-6-5 over 5-6-5

void BM_Blend565Rect(benchmark::State& state) {
    Frame dst(16), src(16);
    Fill16(dst, 1);
    Fill16(src, 7);
    for (auto _ : state) {
        Blend565Rect(dst.words(), kWidth, kHeight, 0, 0, kWidth, kHeight, src.words(), kWidth, kHeight, 0, 0,
                     128);
        benchmark::ClobberMemory();
    }
    SetBytes(state, 2);
}
BENCHMARK(BM_Blend565Rect);

void BM_PixmanConstAlpha565(benchmark::State& state) {
    Frame dst(16), src(16);
    Fill16(dst, 1);
    Fill16(src, 7);
    pixman_color_t half = {0, 0, 0, 0x8080};
    pixman_image_t* alpha = pixman_image_create_solid_fill(&half);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, src.image, alpha, dst.image, 0, 0, 0, 0, 0, 0, kWidth,
                                 kHeight);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(alpha);
    SetBytes(state, 2);
}
BENCHMARK(BM_PixmanConstAlpha565);

// ------------------------------------------------------------------------------------------
// Masked composites: a grey mask per pixel

void BM_BlendMasked565(benchmark::State& state) {
    Frame dst(16), src(16), mask(16);
    Fill16(dst, 1);
    Fill16(src, 7);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) mask.words()[y * kWidth + x] = Grey565(Grey(x, y));
    for (auto _ : state) {
        BlendMasked565(dst.words(), kWidth, kHeight, 0, 0, kWidth, kHeight, src.words(), kWidth, kHeight, 0,
                       0, mask.words(), 0, 0, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    SetBytes(state, 2);
}
BENCHMARK(BM_BlendMasked565);

void BM_AlphaMaskComposite565(benchmark::State& state) {
    Frame picture(16), mask(16), background(16), output(16);
    Fill16(picture, 7);
    Fill16(background, 1);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) mask.words()[y * kWidth + x] = Grey565(Grey(x, y));
    HBITMAP out = output.bitmap;
    for (auto _ : state) {
        AlphaMaskComposite565(picture.bitmap, mask.bitmap, 0xFFFF, 0, background.bitmap, 0, 0, &out, 255, 1);
        benchmark::ClobberMemory();
    }
    SetBytes(state, 2);
}
BENCHMARK(BM_AlphaMaskComposite565);

// pixman's nearest: a 5-6-5 picture through an 8-bit mask over a 5-6-5 background.
void BM_PixmanMasked565(benchmark::State& state) {
    Frame picture(16), background(16);
    Fill16(picture, 7);
    Fill16(background, 1);
    std::vector<uint8_t> maskBits(static_cast<size_t>(kPixels));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) maskBits[size_t(y) * kWidth + x] = Grey(x, y);
    pixman_image_t* mask = pixman_image_create_bits(PIXMAN_a8, kWidth, kHeight,
                                                    reinterpret_cast<uint32_t*>(maskBits.data()), kWidth);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, picture.image, mask, background.image, 0, 0, 0, 0, 0, 0,
                                 kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(mask);
    SetBytes(state, 2);
}
BENCHMARK(BM_PixmanMasked565);

void BM_AlphaMaskComposite24(benchmark::State& state) {
    Frame picture(24), mask(24), background(24), output(24);
    Fill24(picture, 7);
    Fill24(background, 1);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* m = mask.bits + y * mask.rowBytes + x * 3;
            m[0] = m[1] = m[2] = Grey(x, y);
        }
    }
    HBITMAP out = output.bitmap;
    COLORREF white = 0xFFFFFF, black = 0;
    for (auto _ : state) {
        AlphaMaskComposite24(picture.bitmap, mask.bitmap, &white, &black, background.bitmap, 0, 0, &out, 255,
                             1);
        benchmark::ClobberMemory();
    }
    SetBytes(state, 3);
}
BENCHMARK(BM_AlphaMaskComposite24);

void BM_PixmanMasked888(benchmark::State& state) {
    Frame picture(24), background(24);
    Fill24(picture, 7);
    Fill24(background, 1);
    std::vector<uint8_t> maskBits(static_cast<size_t>(kPixels));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) maskBits[size_t(y) * kWidth + x] = Grey(x, y);
    pixman_image_t* mask = pixman_image_create_bits(PIXMAN_a8, kWidth, kHeight,
                                                    reinterpret_cast<uint32_t*>(maskBits.data()), kWidth);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, picture.image, mask, background.image, 0, 0, 0, 0, 0, 0,
                                 kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(mask);
    SetBytes(state, 3);
}
BENCHMARK(BM_PixmanMasked888);

// ------------------------------------------------------------------------------------------
// Without a pixman counterpart: figures only

void BM_Darken565Rect(benchmark::State& state) {
    Frame f(16);
    Fill16(f, 3);
    for (auto _ : state) {
        Darken565Rect(f.words(), kWidth, kHeight, 0, 0, kWidth, kHeight, 1);
        benchmark::ClobberMemory();
    }
    SetBytes(state, 2);
}
BENCHMARK(BM_Darken565Rect);

void BM_FillDIB565(benchmark::State& state) {
    Frame f(16);
    COLORREF red = 0x0000FF;
    for (auto _ : state) {
        FillDIB(f.bitmap, &red, 0);
        benchmark::ClobberMemory();
    }
    SetBytes(state, 2);
}
BENCHMARK(BM_FillDIB565);

void BM_RotateBitmap(benchmark::State& state) {
    void* p = nullptr;
    HBITMAP source = CreateRGBDIB(nullptr, 240, 320, &p, 1, 16);
    for (int i = 0; i < 240 * 320; ++i) static_cast<WORD*>(p)[i] = WORD(i * 0x0841);
    for (auto _ : state) {
        HBITMAP rotated = RotateBitmap(source, 0.3f, 0);
        DeleteObject(rotated);
    }
    DeleteObject(source);
    state.SetItemsProcessed(int64_t(state.iterations()) * 240 * 320);
}
BENCHMARK(BM_RotateBitmap);

}  // namespace

BENCHMARK_MAIN();
