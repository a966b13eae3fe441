// The 5-6-5 hot paths against their anchors, each pair in this binary: a frame copy against
// memcpy, a fill against a plain AVX2 fill, 8-8-8-8 to 5-6-5 and 8-8-8-8 over 5-6-5 against
// pixman, on a whole 480 x 640 frame and on small random rectangles. tools/benchmark-ratios prints the
// ratios.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "windows.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr int kWidth = 480, kHeight = 640;
constexpr int kFrames = 4;  // inputs rotate through this many pictures, so no run sees one twice in a row

struct Picture {
    HBITMAP bitmap = nullptr;
    HDC dc = nullptr;
    HGDIOBJ old = nullptr;
    uint8_t* bits = nullptr;
    int pitch = 0;
    pixman_image_t* pixman = nullptr;

    Picture(int bitsPerPixel, std::mt19937& rng) {
        struct {
            BITMAPINFOHEADER header;
            DWORD masks[3];
        } info{{sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, WORD(bitsPerPixel),
                DWORD(bitsPerPixel == 16 ? BI_BITFIELDS : BI_RGB), 0, 0, 0, 0, 0},
               {0xF800, 0x07E0, 0x001F}};
        void* memory = nullptr;
        bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &memory,
                                  nullptr, 0);
        bits = static_cast<uint8_t*>(memory);
        pitch = kWidth * bitsPerPixel / 8;
        // Premultiplied pixels with alpha spread over 0..255, as decoded pictures have them.
        for (int i = 0; i < kWidth * kHeight; ++i) {
            uint32_t v = rng();
            if (bitsPerPixel == 32) {
                uint32_t a = v >> 24, r = ((v >> 16) & 0xFF) * a / 255, g = ((v >> 8) & 0xFF) * a / 255;
                uint32_t premultiplied = a << 24 | r << 16 | g << 8 | (v & 0xFF) * a / 255;
                std::memcpy(bits + size_t(i) * 4, &premultiplied, 4);
            } else {
                uint16_t w = uint16_t(v);
                std::memcpy(bits + size_t(i) * 2, &w, 2);
            }
        }
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bitmap);
        pixman = pixman_image_create_bits(bitsPerPixel == 32 ? PIXMAN_a8r8g8b8 : PIXMAN_r5g6b5, kWidth,
                                          kHeight, reinterpret_cast<uint32_t*>(bits), pitch);
    }
    ~Picture() {
        pixman_image_unref(pixman);
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
};

struct Pictures {
    std::vector<std::unique_ptr<Picture>> rgb565, argb;
    std::vector<RECT> rects;  // small random rectangles, 1 to 64 pixels a side

    Pictures() {
        std::mt19937 rng(42);
        for (int i = 0; i < kFrames; ++i) {
            rgb565.push_back(std::make_unique<Picture>(16, rng));
            argb.push_back(std::make_unique<Picture>(32, rng));
        }
        for (int i = 0; i < 4096; ++i) {
            int w = 1 + int(rng() % 64), h = 1 + int(rng() % 64);
            int x = int(rng() % (kWidth - w)), y = int(rng() % (kHeight - h));
            rects.push_back(RECT{x, y, x + w, y + h});
        }
    }
};

// Every benchmark starts with all pictures read once, so that none starts with a colder cache.
Pictures& Inputs() {
    static Pictures pictures;
    uint64_t sum = 0;
    for (auto* set : {&pictures.rgb565, &pictures.argb}) {
        for (auto& picture : *set) {
            const auto* words = reinterpret_cast<const uint64_t*>(picture->bits);
            for (size_t i = 0; i < size_t(picture->pitch) * kHeight / 8; i += 8) sum += words[i];
        }
    }
    benchmark::DoNotOptimize(sum);
    return pictures;
}

const BLENDFUNCTION kOver{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};

// ---------------------------------------------------------------------------------------------
// 5-6-5 frame copy

void BM_BitBlt565Frame(benchmark::State& state) {
    Pictures& p = Inputs();
    size_t i = 0;
    for (auto _ : state) {
        Picture& src = *p.rgb565[i % kFrames];
        Picture& dst = *p.rgb565[(i + 1) % kFrames];
        BitBlt(dst.dc, 0, 0, kWidth, kHeight, src.dc, 0, 0, SRCCOPY);
        benchmark::ClobberMemory();
        ++i;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 2);
}
BENCHMARK(BM_BitBlt565Frame);

void BM_Memcpy565Frame(benchmark::State& state) {
    Pictures& p = Inputs();
    size_t i = 0;
    for (auto _ : state) {
        std::memcpy(p.rgb565[(i + 1) % kFrames]->bits, p.rgb565[i % kFrames]->bits,
                    size_t(kWidth) * kHeight * 2);
        benchmark::ClobberMemory();
        ++i;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 2);
}
BENCHMARK(BM_Memcpy565Frame);

// ---------------------------------------------------------------------------------------------
// 5-6-5 fill

void BM_FillRect565Frame(benchmark::State& state) {
    Pictures& p = Inputs();
    HBRUSH brushes[kFrames];
    for (int k = 0; k < kFrames; ++k) brushes[k] = CreateSolidBrush(RGB(k * 60, 255 - k * 40, k * 17));
    RECT all{0, 0, kWidth, kHeight};
    size_t i = 0;
    for (auto _ : state) {
        FillRect(p.rgb565[i % kFrames]->dc, &all, brushes[i % kFrames]);
        benchmark::ClobberMemory();
        ++i;
    }
    for (HBRUSH b : brushes) DeleteObject(b);
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 2);
}
BENCHMARK(BM_FillRect565Frame);

#if defined(__x86_64__)
__attribute__((target("avx2"))) void VectorFill(uint16_t* p, size_t n, uint16_t v) {
    __m256i value = _mm256_set1_epi16(short(v));
    size_t i = 0;
    for (; i + 16 <= n; i += 16) _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), value);
    std::fill(p + i, p + n, v);
}
#else
void VectorFill(uint16_t* p, size_t n, uint16_t v) {
    for (size_t i = 0; i < n; ++i) p[i] = v;
}
#endif

void BM_VectorFill565Frame(benchmark::State& state) {
    Pictures& p = Inputs();
    size_t i = 0;
    for (auto _ : state) {
        VectorFill(reinterpret_cast<uint16_t*>(p.rgb565[i % kFrames]->bits), size_t(kWidth) * kHeight,
                   uint16_t(0x1234 + i));
        benchmark::ClobberMemory();
        ++i;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 2);
}
BENCHMARK(BM_VectorFill565Frame);

// ---------------------------------------------------------------------------------------------
// 8-8-8-8 to 5-6-5, and 8-8-8-8 over 5-6-5, against pixman

void BM_BitBlt8888To565Frame(benchmark::State& state) {
    Pictures& p = Inputs();
    size_t i = 0;
    for (auto _ : state) {
        BitBlt(p.rgb565[i % kFrames]->dc, 0, 0, kWidth, kHeight, p.argb[(i + 1) % kFrames]->dc, 0, 0,
               SRCCOPY);
        benchmark::ClobberMemory();
        ++i;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_BitBlt8888To565Frame);

void BM_PixmanSrc8888To565Frame(benchmark::State& state) {
    Pictures& p = Inputs();
    size_t i = 0;
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, p.argb[(i + 1) % kFrames]->pixman, nullptr,
                                 p.rgb565[i % kFrames]->pixman, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::ClobberMemory();
        ++i;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_PixmanSrc8888To565Frame);

void BM_AlphaBlendOver565Frame(benchmark::State& state) {
    Pictures& p = Inputs();
    size_t i = 0;
    for (auto _ : state) {
        AlphaBlend(p.rgb565[i % kFrames]->dc, 0, 0, kWidth, kHeight, p.argb[(i + 1) % kFrames]->dc, 0, 0,
                   kWidth, kHeight, kOver);
        benchmark::ClobberMemory();
        ++i;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_AlphaBlendOver565Frame);

void BM_PixmanOver565Frame(benchmark::State& state) {
    Pictures& p = Inputs();
    size_t i = 0;
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, p.argb[(i + 1) % kFrames]->pixman, nullptr,
                                 p.rgb565[i % kFrames]->pixman, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::ClobberMemory();
        ++i;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_PixmanOver565Frame);

// Small random rectangles: the per-call cost matters as much as the pixels.
void BM_BitBlt8888To565Rects(benchmark::State& state) {
    Pictures& p = Inputs();
    size_t i = 0;
    int64_t pixels = 0;
    for (auto _ : state) {
        const RECT& r = p.rects[i % p.rects.size()];
        int w = r.right - r.left, h = r.bottom - r.top;
        BitBlt(p.rgb565[i % kFrames]->dc, r.left, r.top, w, h, p.argb[(i + 1) % kFrames]->dc, r.left, r.top,
               SRCCOPY);
        pixels += w * h;
        ++i;
    }
    state.SetItemsProcessed(pixels);
}
BENCHMARK(BM_BitBlt8888To565Rects);

void BM_PixmanSrc8888To565Rects(benchmark::State& state) {
    Pictures& p = Inputs();
    size_t i = 0;
    int64_t pixels = 0;
    for (auto _ : state) {
        const RECT& r = p.rects[i % p.rects.size()];
        int w = r.right - r.left, h = r.bottom - r.top;
        pixman_image_composite32(PIXMAN_OP_SRC, p.argb[(i + 1) % kFrames]->pixman, nullptr,
                                 p.rgb565[i % kFrames]->pixman, r.left, r.top, 0, 0, r.left, r.top, w, h);
        pixels += w * h;
        ++i;
    }
    state.SetItemsProcessed(pixels);
}
BENCHMARK(BM_PixmanSrc8888To565Rects);

void BM_AlphaBlendOver565Rects(benchmark::State& state) {
    Pictures& p = Inputs();
    size_t i = 0;
    int64_t pixels = 0;
    for (auto _ : state) {
        const RECT& r = p.rects[i % p.rects.size()];
        int w = r.right - r.left, h = r.bottom - r.top;
        AlphaBlend(p.rgb565[i % kFrames]->dc, r.left, r.top, w, h, p.argb[(i + 1) % kFrames]->dc, r.left,
                   r.top, w, h, kOver);
        pixels += w * h;
        ++i;
    }
    state.SetItemsProcessed(pixels);
}
BENCHMARK(BM_AlphaBlendOver565Rects);

void BM_PixmanOver565Rects(benchmark::State& state) {
    Pictures& p = Inputs();
    size_t i = 0;
    int64_t pixels = 0;
    for (auto _ : state) {
        const RECT& r = p.rects[i % p.rects.size()];
        int w = r.right - r.left, h = r.bottom - r.top;
        pixman_image_composite32(PIXMAN_OP_OVER, p.argb[(i + 1) % kFrames]->pixman, nullptr,
                                 p.rgb565[i % kFrames]->pixman, r.left, r.top, 0, 0, r.left, r.top, w, h);
        pixels += w * h;
        ++i;
    }
    state.SetItemsProcessed(pixels);
}
BENCHMARK(BM_PixmanOver565Rects);

}  // namespace

BENCHMARK_MAIN();
