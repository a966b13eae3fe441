// AVX2 row routines, compiled for AVX2 function by function and used only when the CPU has it.
// 16 pixels a step in 16-bit lanes.
#include "fast_paths.h"

#include <atomic>
#include <cstring>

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
    const __m256i c255 = _mm256_set1_epi16(255);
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
    __m256i dr, dg, db;
    Widen565(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst)), dr, dg, db);
    __m256i inverse = _mm256_sub_epi16(c255, sa);
    __m256i r = _mm256_min_epu16(_mm256_add_epi16(sr, Mul255(dr, inverse)), c255);
    __m256i g = _mm256_min_epu16(_mm256_add_epi16(sg, Mul255(dg, inverse)), c255);
    __m256i b = _mm256_min_epu16(_mm256_add_epi16(sb, Mul255(db, inverse)), c255);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), Narrow565(r, g, b));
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

// The last n (< 16) pixels of a row, copied into buffers for one more step and back. Plain loops:
// a call to memcpy costs more than these few bytes. (No lambdas here: a function not compiled
// for AVX2 must not pass AVX2 vectors on.)
struct Tail {
    alignas(32) uint8_t src[16 * 4] = {};
    alignas(32) uint16_t dst[16] = {};
    int n;

    Tail(uint16_t* d, const void* s, int count, int srcBytes) : n(count) {
        const auto* from = static_cast<const uint8_t*>(s);
        for (int i = 0; i < n * srcBytes; ++i) src[i] = from[i];
        for (int i = 0; i < n; ++i) dst[i] = d[i];
    }
    void Back(uint16_t* d) const {
        for (int i = 0; i < n; ++i) d[i] = dst[i];
    }
};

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
#endif

}  // namespace hs::gdi::fast
