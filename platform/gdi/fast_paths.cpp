// AVX2 row routines, compiled for AVX2 function by function and used only when the CPU has it.
// 16 pixels a step in 16-bit lanes.
#include "fast_paths.h"

#include <atomic>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__)
#include <immintrin.h>
#define HS_HAVE_AVX2_PATHS 1
#endif

namespace hs::gdi::fast {

namespace {

std::atomic<bool> g_switchedOff{false};

bool CpuHasAvx2() {
#if HS_HAVE_AVX2_PATHS
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

#if HS_HAVE_AVX2_PATHS
#define AVX2 __attribute__((target("avx2")))

// MUL(x, a) of the blend rule on 16 lanes: (t * 257) >> 16 equals (t + (t >> 8)) >> 8 for these t.
AVX2 inline __m256i Mul255(__m256i x, __m256i a) {
    __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(x, a), _mm256_set1_epi16(0x80));
    return _mm256_mulhi_epu16(t, _mm256_set1_epi16(0x0101));
}

// 16 pixels of 8-8-8-8 (two registers) as 16-bit channels in pixel order.
AVX2 inline __m256i Channel(__m256i s0, __m256i s1, int shift) {
    const __m256i m = _mm256_set1_epi32(0xFF);
    __m256i c0 = _mm256_and_si256(_mm256_srli_epi32(s0, shift), m);
    __m256i c1 = _mm256_and_si256(_mm256_srli_epi32(s1, shift), m);
    return _mm256_permute4x64_epi64(_mm256_packus_epi32(c0, c1), 0xD8);
}

AVX2 inline void Widen565(__m256i v, __m256i& r, __m256i& g, __m256i& b) {
    __m256i r5 = _mm256_srli_epi16(v, 11);
    __m256i g6 = _mm256_and_si256(_mm256_srli_epi16(v, 5), _mm256_set1_epi16(0x3F));
    __m256i b5 = _mm256_and_si256(v, _mm256_set1_epi16(0x1F));
    r = _mm256_or_si256(_mm256_slli_epi16(r5, 3), _mm256_srli_epi16(r5, 2));
    g = _mm256_or_si256(_mm256_slli_epi16(g6, 2), _mm256_srli_epi16(g6, 4));
    b = _mm256_or_si256(_mm256_slli_epi16(b5, 3), _mm256_srli_epi16(b5, 2));
}

AVX2 inline __m256i Narrow565(__m256i r, __m256i g, __m256i b) {
    __m256i rr = _mm256_and_si256(_mm256_slli_epi16(r, 8), _mm256_set1_epi16(short(0xF800)));
    __m256i gg = _mm256_and_si256(_mm256_slli_epi16(g, 3), _mm256_set1_epi16(0x07E0));
    return _mm256_or_si256(rr, _mm256_or_si256(gg, _mm256_srli_epi16(b, 3)));
}

// The blend rule's result on 16 lanes: min(255, s' + MUL(d, 255 - s'alpha)).
AVX2 inline __m256i OverChannel(__m256i s, __m256i d, __m256i inverse) {
    return _mm256_min_epu16(_mm256_add_epi16(s, Mul255(d, inverse)), _mm256_set1_epi16(255));
}

// Scaled source channels OVER 16 pixels of 5-6-5.
AVX2 inline void Over565(uint16_t* dst, __m256i sr, __m256i sg, __m256i sb, __m256i sa) {
    __m256i dr, dg, db;
    Widen565(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst)), dr, dg, db);
    __m256i inverse = _mm256_sub_epi16(_mm256_set1_epi16(255), sa);
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(dst),
        Narrow565(OverChannel(sr, dr, inverse), OverChannel(sg, dg, inverse), OverChannel(sb, db, inverse)));
}

AVX2 void Fill16Avx2(uint16_t* dst, int n, uint16_t value) {
    __m256i v = _mm256_set1_epi16(short(value));
    int i = 0;
    for (; i + 64 <= n; i += 64) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), v);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 16), v);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 32), v);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 48), v);
    }
    for (; i + 16 <= n; i += 16) _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), v);
    for (; i < n; ++i) dst[i] = value;
}

// One step of 16 pixels of each routine. The rows' last few pixels go through the same step on a
// copy in a small buffer, so that short rows of small rectangles stay on this path.
AVX2 inline void Convert16(uint16_t* dst, const uint32_t* src) {
    const __m256i mr = _mm256_set1_epi32(0xF800), mg = _mm256_set1_epi32(0x07E0),
                  mb = _mm256_set1_epi32(0x1F);
    __m256i p[2];
    for (int k = 0; k < 2; ++k) {
        __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 8 * k));
        p[k] = _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(s, 8), mr),
                                               _mm256_and_si256(_mm256_srli_epi32(s, 5), mg)),
                               _mm256_and_si256(_mm256_srli_epi32(s, 3), mb));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst),
                        _mm256_permute4x64_epi64(_mm256_packus_epi32(p[0], p[1]), 0xD8));
}

AVX2 inline void Over16(uint16_t* dst, const uint32_t* src, __m256i alpha, bool scaled, bool perPixel) {
    __m256i s0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    __m256i s1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 8));
    if (!perPixel) {
        const __m256i opaque = _mm256_set1_epi32(int(0xFF000000u));
        s0 = _mm256_or_si256(s0, opaque);
        s1 = _mm256_or_si256(s1, opaque);
    }
    __m256i sb = Channel(s0, s1, 0), sg = Channel(s0, s1, 8), sr = Channel(s0, s1, 16),
            sa = Channel(s0, s1, 24);
    if (scaled) {
        sb = Mul255(sb, alpha);
        sg = Mul255(sg, alpha);
        sr = Mul255(sr, alpha);
        sa = Mul255(sa, alpha);
    }
    Over565(dst, sr, sg, sb, sa);
}

AVX2 inline void Const16(uint16_t* dst, const uint16_t* src, __m256i alpha, __m256i inverse) {
    __m256i sr, sg, sb, dr, dg, db;
    Widen565(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src)), sr, sg, sb);
    Widen565(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst)), dr, dg, db);
    __m256i r = _mm256_add_epi16(Mul255(sr, alpha), Mul255(dr, inverse));
    __m256i g = _mm256_add_epi16(Mul255(sg, alpha), Mul255(dg, inverse));
    __m256i b = _mm256_add_epi16(Mul255(sb, alpha), Mul255(db, inverse));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), Narrow565(r, g, b));
}

// Coverage steps: one opaque colour at each pixel's coverage as the constant alpha. Steps whose
// coverage is all 0 leave the pixels, all 255 store the colour; the blend gives the same there.
AVX2 inline void Cover16(uint16_t* dst, const uint8_t* coverage, __m256i r, __m256i g, __m256i b,
                         __m256i solid) {
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coverage));
    if (_mm_testz_si128(c, c)) return;
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(c, _mm_set1_epi8(-1))) == 0xFFFF) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), solid);
        return;
    }
    __m256i a = _mm256_cvtepu8_epi16(c);
    Over565(dst, Mul255(r, a), Mul255(g, a), Mul255(b, a), Mul255(_mm256_set1_epi16(255), a));
}

// 8 pixels of 8-8-8-8 in 16-bit lanes; `srcLo` and `srcHi` are the colour as unpacked pixel pairs.
AVX2 inline void Cover8(uint32_t* dst, const uint8_t* coverage, __m256i srcLo, __m256i srcHi, __m256i solid) {
    uint64_t bytes;
    std::memcpy(&bytes, coverage, 8);
    if (bytes == 0) return;
    if (bytes == ~uint64_t(0)) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), solid);
        return;
    }
    const __m256i zero = _mm256_setzero_si256();
    // Each pixel's coverage in all four of its channels.
    __m256i a = _mm256_mullo_epi32(_mm256_cvtepu8_epi32(_mm_cvtsi64_si128(int64_t(bytes))),
                                   _mm256_set1_epi32(0x01010101));
    __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst));
    __m256i sLo = Mul255(srcLo, _mm256_unpacklo_epi8(a, zero));
    __m256i sHi = Mul255(srcHi, _mm256_unpackhi_epi8(a, zero));
    // 255 - s'alpha, the alpha lane of each pixel spread over its channels.
    const __m256i c255 = _mm256_set1_epi16(255);
    __m256i iLo = _mm256_sub_epi16(c255, _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sLo, 0xFF), 0xFF));
    __m256i iHi = _mm256_sub_epi16(c255, _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sHi, 0xFF), 0xFF));
    __m256i lo = OverChannel(sLo, _mm256_unpacklo_epi8(d, zero), iLo);
    __m256i hi = OverChannel(sHi, _mm256_unpackhi_epi8(d, zero), iHi);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_packus_epi16(lo, hi));
}

// Copies up to 64 bytes as two fixed-size pieces that overlap in the middle: a few moves, where
// a loop or a call to memcpy would cost more than the glyph rows these tails mostly are.
inline void CopyShort(uint8_t* to, const uint8_t* from, int bytes) {
    auto pieces = [&](auto size) {
        std::memcpy(to, from, size);
        std::memcpy(to + bytes - size, from + bytes - size, size);
    };
    if (bytes >= 32) {
        pieces(std::integral_constant<size_t, 32>());
    } else if (bytes >= 16) {
        pieces(std::integral_constant<size_t, 16>());
    } else if (bytes >= 8) {
        pieces(std::integral_constant<size_t, 8>());
    } else if (bytes >= 4) {
        pieces(std::integral_constant<size_t, 4>());
    } else if (bytes >= 2) {
        pieces(std::integral_constant<size_t, 2>());
    } else if (bytes == 1) {
        *to = *from;
    }
}

// The last n pixels of a row (fewer than one step), copied into buffers for one more step and
// back; only those n go back. (No lambdas passing vectors here: a function not compiled for AVX2
// must not pass AVX2 vectors on.)
template <typename Pixel>
struct TailOf {
    alignas(32) uint8_t src[16 * 4] = {};
    alignas(32) Pixel dst[32 / sizeof(Pixel)] = {};
    int n;

    TailOf(Pixel* d, const void* s, int count, int srcBytes) : n(count) {
        CopyShort(src, static_cast<const uint8_t*>(s), n * srcBytes);
        CopyShort(reinterpret_cast<uint8_t*>(dst), reinterpret_cast<const uint8_t*>(d),
                  n * int(sizeof(Pixel)));
    }
    void Back(Pixel* d) const {
        CopyShort(reinterpret_cast<uint8_t*>(d), reinterpret_cast<const uint8_t*>(dst),
                  n * int(sizeof(Pixel)));
    }
};
using Tail = TailOf<uint16_t>;

AVX2 void Convert8888To565Avx2(uint16_t* dst, const uint32_t* src, int n) {
    int i = 0;
    for (; i + 16 <= n; i += 16) Convert16(dst + i, src + i);
    if (i < n) {
        Tail tail(dst + i, src + i, n - i, 4);
        Convert16(tail.dst, reinterpret_cast<const uint32_t*>(tail.src));
        tail.Back(dst + i);
    }
}

AVX2 void Over8888To565Avx2(uint16_t* dst, const uint32_t* src, int n, uint32_t constAlpha, bool perPixel) {
    const __m256i alpha = _mm256_set1_epi16(short(constAlpha));
    bool scaled = constAlpha != 255;
    int i = 0;
    for (; i + 16 <= n; i += 16) Over16(dst + i, src + i, alpha, scaled, perPixel);
    if (i < n) {
        Tail tail(dst + i, src + i, n - i, 4);
        Over16(tail.dst, reinterpret_cast<const uint32_t*>(tail.src), alpha, scaled, perPixel);
        tail.Back(dst + i);
    }
}

AVX2 void Const565To565Avx2(uint16_t* dst, const uint16_t* src, int n, uint32_t constAlpha) {
    const __m256i alpha = _mm256_set1_epi16(short(constAlpha));
    const __m256i inverse = _mm256_set1_epi16(short(255 - constAlpha));
    int i = 0;
    for (; i + 16 <= n; i += 16) Const16(dst + i, src + i, alpha, inverse);
    if (i < n) {
        Tail tail(dst + i, src + i, n - i, 2);
        Const16(tail.dst, reinterpret_cast<const uint16_t*>(tail.src), alpha, inverse);
        tail.Back(dst + i);
    }
}
AVX2 void Cover565Avx2(uint16_t* dst, const uint8_t* coverage, int n, uint32_t argb) {
    const __m256i r = _mm256_set1_epi16(short((argb >> 16) & 0xFF)),
                  g = _mm256_set1_epi16(short((argb >> 8) & 0xFF)), b = _mm256_set1_epi16(short(argb & 0xFF));
    const __m256i solid =
        _mm256_set1_epi16(short(((argb >> 8) & 0xF800) | ((argb >> 5) & 0x07E0) | ((argb >> 3) & 0x001F)));
    int i = 0;
    for (; i + 16 <= n; i += 16) Cover16(dst + i, coverage + i, r, g, b, solid);
    if (i < n) {
        Tail tail(dst + i, coverage + i, n - i, 1);
        Cover16(tail.dst, tail.src, r, g, b, solid);
        tail.Back(dst + i);
    }
}

AVX2 void Cover8888Avx2(uint32_t* dst, const uint8_t* coverage, int n, uint32_t argb) {
    const __m256i solid = _mm256_set1_epi32(int(argb)), zero = _mm256_setzero_si256();
    const __m256i srcLo = _mm256_unpacklo_epi8(solid, zero), srcHi = _mm256_unpackhi_epi8(solid, zero);
    int i = 0;
    for (; i + 8 <= n; i += 8) Cover8(dst + i, coverage + i, srcLo, srcHi, solid);
    if (i < n) {
        TailOf<uint32_t> tail(dst + i, coverage + i, n - i, 1);
        Cover8(tail.dst, tail.src, srcLo, srcHi, solid);
        tail.Back(dst + i);
    }
}
#endif

}  // namespace

bool Enabled() {
    static const bool cpu = CpuHasAvx2();
    return cpu && !g_switchedOff.load(std::memory_order_relaxed);
}

void SetEnabled(bool on) {
    g_switchedOff.store(!on, std::memory_order_relaxed);
}

#if HS_HAVE_AVX2_PATHS
bool Fill16(uint16_t* dst, int n, uint16_t value) {
    if (n < 16 || !Enabled()) return false;
    Fill16Avx2(dst, n, value);
    return true;
}

bool Convert8888To565(uint16_t* dst, const uint32_t* src, int n) {
    if (n < 1 || !Enabled()) return false;
    Convert8888To565Avx2(dst, src, n);
    return true;
}

bool Over8888To565(uint16_t* dst, const uint32_t* src, int n, uint32_t constAlpha, bool perPixel) {
    if (n < 1 || !Enabled()) return false;
    Over8888To565Avx2(dst, src, n, constAlpha, perPixel);
    return true;
}

bool Const565To565(uint16_t* dst, const uint16_t* src, int n, uint32_t constAlpha) {
    if (n < 1 || !Enabled()) return false;
    Const565To565Avx2(dst, src, n, constAlpha);
    return true;
}

ConvertRow Convert8888To565Routine() {
    return Enabled() ? Convert8888To565Avx2 : nullptr;
}
OverRow Over8888To565Routine() {
    return Enabled() ? Over8888To565Avx2 : nullptr;
}
Cover565Row Cover565Routine() {
    return Enabled() ? Cover565Avx2 : nullptr;
}
Cover8888Row Cover8888Routine() {
    return Enabled() ? Cover8888Avx2 : nullptr;
}
#else
bool Fill16(uint16_t*, int, uint16_t) {
    return false;
}
bool Convert8888To565(uint16_t*, const uint32_t*, int) {
    return false;
}
bool Over8888To565(uint16_t*, const uint32_t*, int, uint32_t, bool) {
    return false;
}
bool Const565To565(uint16_t*, const uint16_t*, int, uint32_t) {
    return false;
}
ConvertRow Convert8888To565Routine() {
    return nullptr;
}
OverRow Over8888To565Routine() {
    return nullptr;
}
Cover565Row Cover565Routine() {
    return nullptr;
}
Cover8888Row Cover8888Routine() {
    return nullptr;
}
#endif

}  // namespace hs::gdi::fast
