// The 5-6-5 hot paths against their anchors, each pair in this binary: a frame copy against
// memcpy, a fill against a plain AVX2 fill, 8-8-8-8 to 5-6-5, 8-8-8-8 over 5-6-5 and constant-alpha
// blends against pixman's fast path of the same operator, on a whole 480 x 640 frame and on small
// random rectangles of 1 to 16 pixels a side. Before a pair is timed both sides run on the same
// pictures and their results are compared: each benchmark of the pair carries the pixels that
// differ and the largest error of a channel (in 5-6-5 steps) as counters, which
// tools/benchmark-ratios prints beside the ratio.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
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
    std::vector<RECT> rects;  // small random rectangles, 1 to 16 pixels a side

    Pictures() {
        std::mt19937 rng(42);
        for (int i = 0; i < kFrames; ++i) {
            rgb565.push_back(std::make_unique<Picture>(16, rng));
            argb.push_back(std::make_unique<Picture>(32, rng));
        }
        for (int i = 0; i < 4096; ++i) {
            int w = 1 + int(rng() % 16), h = 1 + int(rng() % 16);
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
const BLENDFUNCTION kHalf565{AC_SRC_OVER, 0, 128, 0};              // a 5-6-5 source at constant alpha
const BLENDFUNCTION kHalfOver{AC_SRC_OVER, 0, 128, AC_SRC_ALPHA};  // per-pixel and constant alpha

// pixman's mask for constant alpha 128.
pixman_image_t* HalfMask() {
    static pixman_image_t* mask = [] {
        pixman_color_t half{0, 0, 0, 0x8080};
        return pixman_image_create_solid_fill(&half);
    }();
    return mask;
}

// ---------------------------------------------------------------------------------------------
// The gate: ours and the anchor on the same pictures, compared pixel by pixel.

// One side of a pair: draws `src` onto `dst` within `r` (the same place in both).
using Draw = std::function<void(Picture& dst, Picture& src, const RECT& r)>;

struct Difference {
    int64_t pixels = 0;
    int largest = 0;  // in 5-6-5 steps of the worst channel
};

Difference Compare565(const Picture& a, const Picture& b) {
    Difference d;
    const auto* x = reinterpret_cast<const uint16_t*>(a.bits);
    const auto* y = reinterpret_cast<const uint16_t*>(b.bits);
    for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i) {
        if (x[i] == y[i]) continue;
        ++d.pixels;
        const int red = std::abs((x[i] >> 11) - (y[i] >> 11)),
                  green = std::abs(((x[i] >> 5) & 63) - ((y[i] >> 5) & 63)),
                  blue = std::abs((x[i] & 31) - (y[i] & 31));
        d.largest = std::max({d.largest, red, green, blue});
    }
    return d;
}

// Runs both sides over the whole frame, or over the first 512 rectangles, from the same start.
Difference Gate(const Draw& ours, const Draw& anchor, bool rects, bool source565) {
    Pictures& p = Inputs();
    std::mt19937 rng(7);
    static Picture a(16, rng), b(16, rng);
    std::memcpy(a.bits, p.rgb565[0]->bits, size_t(kWidth) * kHeight * 2);
    std::memcpy(b.bits, p.rgb565[0]->bits, size_t(kWidth) * kHeight * 2);
    Picture& src = source565 ? *p.rgb565[1] : *p.argb[1];
    const size_t count = rects ? 512 : 1;
    for (size_t i = 0; i < count; ++i) {
        const RECT r = rects ? p.rects[i] : RECT{0, 0, kWidth, kHeight};
        ours(a, src, r);
        anchor(b, src, r);
    }
    return Compare565(a, b);
}

// The pair's difference, found once, on the benchmark's counters.
void Report(benchmark::State& state, const std::string& pair, const Draw& ours, const Draw& anchor,
            bool rects, bool source565) {
    static std::map<std::string, Difference> found;
    auto at = found.find(pair);
    if (at == found.end()) at = found.emplace(pair, Gate(ours, anchor, rects, source565)).first;
    state.counters["diff_pixels"] = double(at->second.pixels);
    state.counters["max_error"] = double(at->second.largest);
}

void BitBltDraw(Picture& dst, Picture& src, const RECT& r) {
    BitBlt(dst.dc, r.left, r.top, r.right - r.left, r.bottom - r.top, src.dc, r.left, r.top, SRCCOPY);
}
void PixmanSrcDraw(Picture& dst, Picture& src, const RECT& r) {
    pixman_image_composite32(PIXMAN_OP_SRC, src.pixman, nullptr, dst.pixman, r.left, r.top, 0, 0, r.left,
                             r.top, r.right - r.left, r.bottom - r.top);
}
void AlphaBlendDraw(Picture& dst, Picture& src, const RECT& r, BLENDFUNCTION blend) {
    const int w = r.right - r.left, h = r.bottom - r.top;
    AlphaBlend(dst.dc, r.left, r.top, w, h, src.dc, r.left, r.top, w, h, blend);
}
void OverDraw(Picture& dst, Picture& src, const RECT& r) {
    AlphaBlendDraw(dst, src, r, kOver);
}
void PixmanOverDraw(Picture& dst, Picture& src, const RECT& r) {
    pixman_image_composite32(PIXMAN_OP_OVER, src.pixman, nullptr, dst.pixman, r.left, r.top, 0, 0, r.left,
                             r.top, r.right - r.left, r.bottom - r.top);
}
void Half565Draw(Picture& dst, Picture& src, const RECT& r) {
    AlphaBlendDraw(dst, src, r, kHalf565);
}
void HalfOverDraw(Picture& dst, Picture& src, const RECT& r) {
    AlphaBlendDraw(dst, src, r, kHalfOver);
}
void PixmanHalfDraw(Picture& dst, Picture& src, const RECT& r) {
    pixman_image_composite32(PIXMAN_OP_OVER, src.pixman, HalfMask(), dst.pixman, r.left, r.top, 0, 0, r.left,
                             r.top, r.right - r.left, r.bottom - r.top);
}

// A pair of benchmarks drawing with `draw` on the frame or the rectangles, with the pair's gate.
void RunDraw(benchmark::State& state, const std::string& pair, void (*draw)(Picture&, Picture&, const RECT&),
             void (*ours)(Picture&, Picture&, const RECT&), void (*anchor)(Picture&, Picture&, const RECT&),
             bool rects, bool source565) {
    Report(state, pair, ours, anchor, rects, source565);
    Pictures& p = Inputs();
    size_t i = 0;
    int64_t pixels = 0;
    const RECT all{0, 0, kWidth, kHeight};
    for (auto _ : state) {
        const RECT& r = rects ? p.rects[i % p.rects.size()] : all;
        Picture& src = source565 ? *p.rgb565[(i + 1) % kFrames] : *p.argb[(i + 1) % kFrames];
        draw(*p.rgb565[i % kFrames], src, r);
        if (!rects) benchmark::ClobberMemory();
        pixels += int64_t(r.right - r.left) * (r.bottom - r.top);
        ++i;
    }
    state.SetItemsProcessed(pixels);
}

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
// 8-8-8-8 to 5-6-5, 8-8-8-8 over 5-6-5 and constant alpha, against pixman's fast path of the
// operator (its solid mask for constant alpha)

#define DRAW_PAIR(name, anchorName, ours, anchor, rects, source565)    \
    void name(benchmark::State& state) {                               \
        RunDraw(state, #name, ours, ours, anchor, rects, source565);   \
    }                                                                  \
    void anchorName(benchmark::State& state) {                         \
        RunDraw(state, #name, anchor, ours, anchor, rects, source565); \
    }                                                                  \
    BENCHMARK(name);                                                   \
    BENCHMARK(anchorName)

DRAW_PAIR(BM_BitBlt8888To565Frame, BM_PixmanSrc8888To565Frame, BitBltDraw, PixmanSrcDraw, false, false);
DRAW_PAIR(BM_BitBlt8888To565Rects, BM_PixmanSrc8888To565Rects, BitBltDraw, PixmanSrcDraw, true, false);
DRAW_PAIR(BM_BitBlt565Rects, BM_PixmanSrc565Rects, BitBltDraw, PixmanSrcDraw, true, true);
DRAW_PAIR(BM_AlphaBlendOver565Frame, BM_PixmanOver565Frame, OverDraw, PixmanOverDraw, false, false);
DRAW_PAIR(BM_AlphaBlendOver565Rects, BM_PixmanOver565Rects, OverDraw, PixmanOverDraw, true, false);
DRAW_PAIR(BM_AlphaBlendConst565Frame, BM_PixmanConst565Frame, Half565Draw, PixmanHalfDraw, false, true);
DRAW_PAIR(BM_AlphaBlendConst565Rects, BM_PixmanConst565Rects, Half565Draw, PixmanHalfDraw, true, true);
DRAW_PAIR(BM_AlphaBlendConst8888Frame, BM_PixmanConst8888Frame, HalfOverDraw, PixmanHalfDraw, false, false);
DRAW_PAIR(BM_AlphaBlendConst8888Rects, BM_PixmanConst8888Rects, HalfOverDraw, PixmanHalfDraw, true, false);

// One pixel at one place, again and again: the pixels stay in the cache, so what is timed is the
// call (the handle lookups and locks on our side). The gate is the rectangles' one.
void RunPixel(benchmark::State& state, const std::string& pair, void (*draw)(Picture&, Picture&, const RECT&),
              void (*ours)(Picture&, Picture&, const RECT&), void (*anchor)(Picture&, Picture&, const RECT&),
              bool source565) {
    Report(state, pair, ours, anchor, true, source565);
    Pictures& p = Inputs();
    Picture& dst = *p.rgb565[0];
    Picture& src = source565 ? *p.rgb565[1] : *p.argb[1];
    const RECT r{100, 100, 101, 101};
    for (auto _ : state) {
        draw(dst, src, r);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

#define PIXEL_PAIR(name, anchorName, ours, anchor, source565)    \
    void name(benchmark::State& state) {                         \
        RunPixel(state, #name, ours, ours, anchor, source565);   \
    }                                                            \
    void anchorName(benchmark::State& state) {                   \
        RunPixel(state, #name, anchor, ours, anchor, source565); \
    }                                                            \
    BENCHMARK(name);                                             \
    BENCHMARK(anchorName)

PIXEL_PAIR(BM_BitBlt8888To565Pixel, BM_PixmanSrc8888To565Pixel, BitBltDraw, PixmanSrcDraw, false);
PIXEL_PAIR(BM_BitBlt565Pixel, BM_PixmanSrc565Pixel, BitBltDraw, PixmanSrcDraw, true);
PIXEL_PAIR(BM_AlphaBlendOver565Pixel, BM_PixmanOver565Pixel, OverDraw, PixmanOverDraw, false);

}  // namespace

BENCHMARK_MAIN();
