// The shell's 16-bit fills, fades and masked composites on a 480 x 640 frame, each beside the
// anchor a user would pick instead and, for the fade and the composites, the memory floor: one
// read of each input and one write, as a plain pass over the same bytes.
//
// pixman has no fast path for a 5-6-5 source at a constant alpha, nor for any 5-6-5 source
// through a mask: its fastest paths of these operators work on 32-bit x8r8g8b8 pictures, and
// those are the anchors (named below by the pixman routine the format triple selects).
//
// Gates: before timing, each of ours runs once on fixed pictures and its pixels are compared with
// a plain per-pixel reference of its own formula (diff_pixels, max_error: must be exact). The
// formulas differ from pixman's on purpose (the fade divides by 256 with weights adding to 255,
// the 5-6-5 composite weighs in 32 steps), so the distance from pixman's result brought down to
// 5-6-5 is shown beside it (pixman_diff_pixels, pixman_max_error) and is not a failure.
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "base/dib_composite.h"
#include "base/drawing.h"
#include "base/pixels565.h"

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 640;
constexpr int kPixels = kWidth * kHeight;
constexpr int kFadeAlpha = 128;

// A grey level that runs across the frame, so that every weight is taken, black and white too.
uint8_t Grey(int x, int y) {
    return uint8_t((x * 7 + y * 3) & 0xFF);
}
WORD Grey565(uint8_t g) {
    return WORD(((g >> 3) << 11) | ((g >> 2) << 5) | (g >> 3));
}

// A 16-, 24- or 32-bit top-down section and a pixman image over the same pixels (x8r8g8b8 at 32).
struct Frame {
    HBITMAP bitmap = nullptr;
    uint8_t* bits = nullptr;
    int rowBytes = 0;
    pixman_image_t* image = nullptr;

    explicit Frame(int depth) {
        void* p = nullptr;
        if (depth == 32) {
            BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
            bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &p,
                                      nullptr, 0);
        } else {
            bitmap = CreateRGBDIBEx(nullptr, kWidth, kHeight, &p, 1, depth);
        }
        bits = static_cast<uint8_t*>(p);
        rowBytes = ((kWidth * depth + 31) & ~31) / 8;
        pixman_format_code_t format = depth == 16   ? PIXMAN_r5g6b5
                                      : depth == 24 ? PIXMAN_r8g8b8
                                                    : PIXMAN_x8r8g8b8;
        image =
            pixman_image_create_bits(format, kWidth, kHeight, reinterpret_cast<uint32_t*>(bits), rowBytes);
    }
    ~Frame() {
        pixman_image_unref(image);
        DeleteObject(bitmap);
    }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    WORD* words() { return reinterpret_cast<WORD*>(bits); }
    uint32_t* pixels32() { return reinterpret_cast<uint32_t*>(bits); }
    size_t bytes() const { return size_t(rowBytes) * kHeight; }
};

void Fill16(Frame& f, WORD seed) {
    for (int i = 0; i < kPixels; ++i) f.words()[i] = WORD(seed + i * 0x0841);
}
void Fill24(Frame& f, uint8_t seed) {
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth * 3; ++x) f.bits[y * f.rowBytes + x] = uint8_t(seed + x + y);
}
void GreyMask16(Frame& f) {
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) f.words()[y * kWidth + x] = Grey565(Grey(x, y));
}
void GreyMask24(Frame& f) {
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) std::memset(f.bits + y * f.rowBytes + x * 3, Grey(x, y), 3);
}
// The 5-6-5 pictures widened to x8r8g8b8 (each field's top bits repeated below), for the anchors.
void Widen(const Frame& from, Frame& to) {
    const auto* w = reinterpret_cast<const uint16_t*>(from.bits);
    for (int i = 0; i < kPixels; ++i) {
        uint32_t r = w[i] >> 11, g = (w[i] >> 5) & 0x3F, b = w[i] & 0x1F;
        to.pixels32()[i] = (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
    }
}
void Widen24(const Frame& from, Frame& to) {
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* p = from.bits + y * from.rowBytes + x * 3;
            to.pixels32()[y * kWidth + x] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        }
    }
}
// An 8-bit pixman mask from the grey ramp.
struct AlphaMask {
    std::vector<uint8_t> bits = std::vector<uint8_t>(size_t(kPixels));
    pixman_image_t* image = nullptr;
    AlphaMask() {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) bits[size_t(y) * kWidth + x] = Grey(x, y);
        image = pixman_image_create_bits(PIXMAN_a8, kWidth, kHeight, reinterpret_cast<uint32_t*>(bits.data()),
                                         kWidth);
    }
    ~AlphaMask() { pixman_image_unref(image); }
};

void SetBytes(benchmark::State& state, int bytesPerPixel) {
    state.SetBytesProcessed(int64_t(state.iterations()) * kPixels * bytesPerPixel);
}

// ------------------------------------------------------------------------------------------
// The gates

struct Difference {
    int64_t pixels = 0;
    int largest = 0;  // in steps of the worst channel (5-6-5 fields, or bytes at 24 bits)
};

Difference Compare565(const uint16_t* a, const uint16_t* b) {
    Difference d;
    for (int i = 0; i < kPixels; ++i) {
        if (a[i] == b[i]) continue;
        ++d.pixels;
        d.largest = std::max({d.largest, std::abs((a[i] >> 11) - (b[i] >> 11)),
                              std::abs(((a[i] >> 5) & 63) - ((b[i] >> 5) & 63)),
                              std::abs((a[i] & 31) - (b[i] & 31))});
    }
    return d;
}
// x8r8g8b8 brought down to 5-6-5 by truncation, as the platform converts.
Difference Compare565To8888(const uint16_t* a, const uint32_t* b) {
    std::vector<uint16_t> narrow(static_cast<size_t>(kPixels));
    for (int i = 0; i < kPixels; ++i)
        narrow[i] = uint16_t((b[i] >> 8 & 0xF800) | (b[i] >> 5 & 0x07E0) | (b[i] >> 3 & 0x001F));
    return Compare565(a, narrow.data());
}
Difference Compare24(const uint8_t* a, const uint8_t* b, int rowBytes) {
    Difference d;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* p = a + y * rowBytes + x * 3;
            const uint8_t* q = b + y * rowBytes + x * 3;
            int worst = std::max({std::abs(p[0] - q[0]), std::abs(p[1] - q[1]), std::abs(p[2] - q[2])});
            d.pixels += worst != 0;
            d.largest = std::max(d.largest, worst);
        }
    }
    return d;
}
Difference Compare24To8888(const uint8_t* a, int rowBytes, const uint32_t* b) {
    std::vector<uint8_t> narrow(size_t(rowBytes) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint32_t v = b[y * kWidth + x];
            uint8_t* q = narrow.data() + y * rowBytes + x * 3;
            q[0] = uint8_t(v), q[1] = uint8_t(v >> 8), q[2] = uint8_t(v >> 16);
        }
    }
    return Compare24(a, narrow.data(), rowBytes);
}

void Report(benchmark::State& state, const Difference& own, const Difference& pixman) {
    state.counters["diff_pixels"] = double(own.pixels);
    state.counters["max_error"] = double(own.largest);
    state.counters["pixman_diff_pixels"] = double(pixman.pixels);
    state.counters["pixman_max_error"] = double(pixman.largest);
}

// The references: each formula written out per pixel, field by field.
uint16_t FadeReference(uint16_t s, uint16_t d, int a) {
    auto channel = [&](int shift, int bits) {
        int cs = (s >> shift) & bits, cd = (d >> shift) & bits;
        return ((cs * a + cd * (255 - a)) >> 8) << shift;
    };
    return uint16_t(channel(11, 31) | channel(5, 63) | channel(0, 31));
}
uint16_t MaskedReference(uint16_t s, uint16_t d, uint16_t m) {
    int a = (m & 0x07E0) >> 3;
    return a == 0 ? d : FadeReference(s, d, a);
}
// Keys white and black at alpha 255: the weight is the mask's red field.
uint16_t Composite565Reference(uint16_t p, uint16_t b, uint16_t m) {
    if (m == 0xFFFF) return p;  // key A
    if (m == 0) return b;       // key B
    uint32_t a = m >> 11;
    uint32_t s = (p | uint32_t(p) << 16) & 0x07E0F81F, d = (b | uint32_t(b) << 16) & 0x07E0F81F;
    uint32_t r = ((((s - d) * a) >> 5) + d) & 0x07E0F81F;
    return uint16_t(r | r >> 16);
}
// Keys white and black at alpha 255: the weight is the mask byte, which gives the picture for
// white and the background for black by itself.
uint8_t Composite24Reference(uint8_t p, uint8_t b, uint8_t m) {
    uint32_t a = m;
    return uint8_t((a * p + (255 - a) * b + 127) / 255);
}

// ------------------------------------------------------------------------------------------
// The memory floor: out = a + b (+ c) over the bytes, vectorised as wide as the CPU goes.

#if defined(__x86_64__)
__attribute__((target("avx2"))) void FloorAvx2(uint8_t* out, const uint8_t* a, const uint8_t* b,
                                               const uint8_t* c, size_t n) {
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        __m256i v = _mm256_add_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i)),
                                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i)));
        if (c != nullptr) v = _mm256_add_epi8(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + i)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), v);
    }
    for (; i < n; ++i) out[i] = uint8_t(a[i] + b[i] + (c != nullptr ? c[i] : 0));
}
#endif

void Floor(uint8_t* out, const uint8_t* a, const uint8_t* b, const uint8_t* c, size_t n) {
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return FloorAvx2(out, a, b, c, n);
#endif
    for (size_t i = 0; i < n; ++i) out[i] = uint8_t(a[i] + b[i] + (c != nullptr ? c[i] : 0));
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
// The fade: 5-6-5 over 5-6-5 at a constant alpha

// pixman OVER with an x8r8g8b8 source, a solid mask and an x8r8g8b8 destination: its fastest
// constant-alpha path (sse2_composite_over_x888_n_8888).
void PixmanFade(Frame& dst, Frame& src, pixman_image_t* alpha) {
    pixman_image_composite32(PIXMAN_OP_OVER, src.image, alpha, dst.image, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
}
pixman_image_t* FadeAlpha() {
    static pixman_image_t* alpha = [] {
        pixman_color_t c{0, 0, 0, uint16_t(kFadeAlpha * 0x101)};
        return pixman_image_create_solid_fill(&c);
    }();
    return alpha;
}

void BM_Blend565Rect(benchmark::State& state) {
    Frame dst(16), src(16);
    static const auto gate = [] {
        Frame d(16), s(16), wide(32), wideSource(32);
        Fill16(d, 1);
        Fill16(s, 7);
        Widen(d, wide);
        Widen(s, wideSource);
        std::vector<uint16_t> expected(static_cast<size_t>(kPixels));
        for (int i = 0; i < kPixels; ++i) expected[i] = FadeReference(s.words()[i], d.words()[i], kFadeAlpha);
        Blend565Rect(d.words(), kWidth, kHeight, 0, 0, kWidth, kHeight, s.words(), kWidth, kHeight, 0, 0,
                     kFadeAlpha);
        PixmanFade(wide, wideSource, FadeAlpha());
        return std::make_pair(Compare565(d.words(), expected.data()),
                              Compare565To8888(d.words(), wide.pixels32()));
    }();
    Report(state, gate.first, gate.second);
    Fill16(dst, 1);
    Fill16(src, 7);
    for (auto _ : state) {
        Blend565Rect(dst.words(), kWidth, kHeight, 0, 0, kWidth, kHeight, src.words(), kWidth, kHeight, 0, 0,
                     kFadeAlpha);
        benchmark::ClobberMemory();
    }
    SetBytes(state, 2);
}
BENCHMARK(BM_Blend565Rect);

void BM_PixmanFadeX888(benchmark::State& state) {
    Frame dst(32), src(32);
    std::memset(dst.bits, 0x35, dst.bytes());
    std::memset(src.bits, 0xC7, src.bytes());
    for (auto _ : state) {
        PixmanFade(dst, src, FadeAlpha());
        benchmark::ClobberMemory();
    }
    SetBytes(state, 4);
}
BENCHMARK(BM_PixmanFadeX888);

// ------------------------------------------------------------------------------------------
// Masked composites: a grey mask per pixel

// pixman OVER with an x8r8g8b8 source, an a8 mask and an x8r8g8b8 destination, in place: its
// fastest masked path (sse2_composite_over_x888_8_8888); the anchor of all three composites.
void BM_PixmanMaskedX888(benchmark::State& state) {
    Frame picture(32), background(32);
    AlphaMask mask;
    std::memset(picture.bits, 0xC7, picture.bytes());
    std::memset(background.bits, 0x35, background.bytes());
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, picture.image, mask.image, background.image, 0, 0, 0, 0, 0,
                                 0, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    SetBytes(state, 4);
}
BENCHMARK(BM_PixmanMaskedX888);

// The anchor's result on the widened pictures, for the pixman columns of the gates.
void PixmanMaskedOn(const Frame& picture, const Frame& background, Frame& widePicture, Frame& wideBackground,
                    bool deep) {
    if (deep) {
        Widen24(picture, widePicture);
        Widen24(background, wideBackground);
    } else {
        Widen(picture, widePicture);
        Widen(background, wideBackground);
    }
    AlphaMask mask;
    pixman_image_composite32(PIXMAN_OP_OVER, widePicture.image, mask.image, wideBackground.image, 0, 0, 0, 0,
                             0, 0, kWidth, kHeight);
}

void BM_BlendMasked565(benchmark::State& state) {
    Frame dst(16), src(16), mask(16);
    static const auto gate = [] {
        Frame d(16), s(16), m(16), wideSource(32), wide(32);
        Fill16(d, 1);
        Fill16(s, 7);
        GreyMask16(m);
        std::vector<uint16_t> expected(static_cast<size_t>(kPixels));
        for (int i = 0; i < kPixels; ++i)
            expected[i] = MaskedReference(s.words()[i], d.words()[i], m.words()[i]);
        PixmanMaskedOn(s, d, wideSource, wide, false);
        BlendMasked565(d.words(), kWidth, kHeight, 0, 0, kWidth, kHeight, s.words(), kWidth, kHeight, 0, 0,
                       m.words(), 0, 0, kWidth, kHeight);
        return std::make_pair(Compare565(d.words(), expected.data()),
                              Compare565To8888(d.words(), wide.pixels32()));
    }();
    Report(state, gate.first, gate.second);
    Fill16(dst, 1);
    Fill16(src, 7);
    GreyMask16(mask);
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
    static const auto gate = [] {
        Frame p(16), m(16), b(16), o(16), widePicture(32), wide(32);
        Fill16(p, 7);
        Fill16(b, 1);
        GreyMask16(m);
        std::vector<uint16_t> expected(static_cast<size_t>(kPixels));
        for (int i = 0; i < kPixels; ++i)
            expected[i] = Composite565Reference(p.words()[i], b.words()[i], m.words()[i]);
        HBITMAP out = o.bitmap;
        AlphaMaskComposite565(p.bitmap, m.bitmap, 0xFFFF, 0, b.bitmap, 0, 0, &out, 255, 1);
        PixmanMaskedOn(p, b, widePicture, wide, false);
        return std::make_pair(Compare565(o.words(), expected.data()),
                              Compare565To8888(o.words(), wide.pixels32()));
    }();
    Report(state, gate.first, gate.second);
    Fill16(picture, 7);
    Fill16(background, 1);
    GreyMask16(mask);
    HBITMAP out = output.bitmap;
    for (auto _ : state) {
        AlphaMaskComposite565(picture.bitmap, mask.bitmap, 0xFFFF, 0, background.bitmap, 0, 0, &out, 255, 1);
        benchmark::ClobberMemory();
    }
    SetBytes(state, 2);
}
BENCHMARK(BM_AlphaMaskComposite565);

void BM_AlphaMaskComposite24(benchmark::State& state) {
    Frame picture(24), mask(24), background(24), output(24);
    static const auto gate = [] {
        Frame p(24), m(24), b(24), o(24), widePicture(32), wide(32);
        Fill24(p, 7);
        Fill24(b, 1);
        GreyMask24(m);
        std::vector<uint8_t> expected(o.bytes());
        for (size_t i = 0; i < expected.size(); ++i)
            expected[i] = Composite24Reference(p.bits[i], b.bits[i], m.bits[i]);
        HBITMAP out = o.bitmap;
        COLORREF white = 0xFFFFFF, black = 0;
        AlphaMaskComposite24(p.bitmap, m.bitmap, &white, &black, b.bitmap, 0, 0, &out, 255, 1);
        PixmanMaskedOn(p, b, widePicture, wide, true);
        return std::make_pair(Compare24(o.bits, expected.data(), o.rowBytes),
                              Compare24To8888(o.bits, o.rowBytes, wide.pixels32()));
    }();
    Report(state, gate.first, gate.second);
    Fill24(picture, 7);
    Fill24(background, 1);
    GreyMask24(mask);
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

// ------------------------------------------------------------------------------------------
// The floors

// The memory floor of an operation at the depth: one read of `inputs` pictures, one write of the
// first (in place) or of a fourth.
void RunFloor(benchmark::State& state, int depth, int inputs, bool inPlace) {
    Frame a(depth), b(depth), c(depth), out(depth);
    std::memset(a.bits, 0x35, a.bytes());
    std::memset(b.bits, 0xC7, b.bytes());
    std::memset(c.bits, 0x5A, c.bytes());
    uint8_t* to = inPlace ? a.bits : out.bits;
    for (auto _ : state) {
        Floor(to, a.bits, b.bits, inputs == 3 ? c.bits : nullptr, a.bytes());
        benchmark::ClobberMemory();
    }
    SetBytes(state, depth / 8);
}
// The fade: source and destination read, destination written.
void BM_FloorFade565(benchmark::State& state) {
    RunFloor(state, 16, 2, true);
}
BENCHMARK(BM_FloorFade565);
// BlendMasked565: destination, source and mask read, destination written.
void BM_FloorMasked565(benchmark::State& state) {
    RunFloor(state, 16, 3, true);
}
BENCHMARK(BM_FloorMasked565);
// The composites: picture, mask and background read, output written.
void BM_FloorComposite565(benchmark::State& state) {
    RunFloor(state, 16, 3, false);
}
BENCHMARK(BM_FloorComposite565);
void BM_FloorComposite24(benchmark::State& state) {
    RunFloor(state, 24, 3, false);
}
BENCHMARK(BM_FloorComposite24);

// ------------------------------------------------------------------------------------------
// Without a counterpart: figures only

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
