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
// The steps: inlined into every loop and row end that uses them, whatever their number.
#define AVX2_STEP __attribute__((target("avx2"), always_inline))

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

// The steps on registers: 16 pixels of 16 bits, their sources as two registers of 8 pixels of 32
// bits, 16 bytes of coverage (pixel i in lane i).
AVX2 inline __m256i Pack565Lanes(__m256i s) {
    return _mm256_or_si256(
        _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(s, 8), _mm256_set1_epi32(0xF800)),
                        _mm256_and_si256(_mm256_srli_epi32(s, 5), _mm256_set1_epi32(0x07E0))),
        _mm256_and_si256(_mm256_srli_epi32(s, 3), _mm256_set1_epi32(0x1F)));
}
AVX2_STEP inline __m256i ConvertRegs(__m256i s0, __m256i s1) {
    return _mm256_permute4x64_epi64(_mm256_packus_epi32(Pack565Lanes(s0), Pack565Lanes(s1)), 0xD8);
}

// Scaled source channels OVER 16 pixels of 5-6-5.
AVX2_STEP inline __m256i Over565(__m256i d, __m256i sr, __m256i sg, __m256i sb, __m256i sa) {
    __m256i dr, dg, db;
    Widen565(d, dr, dg, db);
    __m256i inverse = _mm256_sub_epi16(_mm256_set1_epi16(255), sa);
    return Narrow565(OverChannel(sr, dr, inverse), OverChannel(sg, dg, inverse),
                     OverChannel(sb, db, inverse));
}

AVX2_STEP inline __m256i OverRegs(__m256i d, __m256i s0, __m256i s1, __m256i alpha, bool scaled,
                                  bool perPixel) {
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
    return Over565(d, sr, sg, sb, sa);
}

AVX2_STEP inline __m256i ConstRegs(__m256i d, __m256i s, __m256i alpha, __m256i inverse) {
    __m256i sr, sg, sb, dr, dg, db;
    Widen565(s, sr, sg, sb);
    Widen565(d, dr, dg, db);
    __m256i r = _mm256_add_epi16(Mul255(sr, alpha), Mul255(dr, inverse));
    __m256i g = _mm256_add_epi16(Mul255(sg, alpha), Mul255(dg, inverse));
    __m256i b = _mm256_add_epi16(Mul255(sb, alpha), Mul255(db, inverse));
    return Narrow565(r, g, b);
}

// Coverage: one opaque colour at each pixel's coverage as the constant alpha. All 255 gives the
// colour, as the blend would.
struct CoverColor {
    __m256i r, g, b, solid;
};
AVX2_STEP inline __m256i CoverRegs(__m256i d, __m128i c, const CoverColor& color) {
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(c, _mm_set1_epi8(-1))) == 0xFFFF) return color.solid;
    __m256i a = _mm256_cvtepu8_epi16(c);
    return Over565(d, Mul255(color.r, a), Mul255(color.g, a), Mul255(color.b, a),
                   Mul255(_mm256_set1_epi16(255), a));
}

// 8 pixels of 8-8-8-8 in 16-bit lanes; `srcLo` and `srcHi` are the colour as unpacked pixel pairs,
// `bytes` the coverage of pixel i in byte i.
struct CoverColor8888 {
    __m256i lo, hi, solid;
};
AVX2_STEP inline __m256i Cover8Regs(__m256i d, uint64_t bytes, const CoverColor8888& color) {
    if (bytes == ~uint64_t(0)) return color.solid;
    const __m256i zero = _mm256_setzero_si256();
    // Each pixel's coverage in all four of its channels.
    __m256i a = _mm256_mullo_epi32(_mm256_cvtepu8_epi32(_mm_cvtsi64_si128(int64_t(bytes))),
                                   _mm256_set1_epi32(0x01010101));
    __m256i sLo = Mul255(color.lo, _mm256_unpacklo_epi8(a, zero));
    __m256i sHi = Mul255(color.hi, _mm256_unpackhi_epi8(a, zero));
    // 255 - s'alpha, the alpha lane of each pixel spread over its channels.
    const __m256i c255 = _mm256_set1_epi16(255);
    __m256i iLo = _mm256_sub_epi16(c255, _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sLo, 0xFF), 0xFF));
    __m256i iHi = _mm256_sub_epi16(c255, _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sHi, 0xFF), 0xFF));
    __m256i lo = OverChannel(sLo, _mm256_unpacklo_epi8(d, zero), iLo);
    __m256i hi = OverChannel(sHi, _mm256_unpackhi_epi8(d, zero), iHi);
    return _mm256_packus_epi16(lo, hi);
}

// ---------------------------------------------------------------------------------------------
// Whole steps from and to memory

AVX2 inline __m256i Load256(const void* p) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}
AVX2 inline void Store256(void* p, __m256i v) {
    _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}

// ---------------------------------------------------------------------------------------------
// Row ends in registers
//
// The last n pixels of a row, fewer than a step, as two pieces of K (1, 2, 4 or 8) pixels: one
// at the start of the n and one at their end, overlapping unless n is 2K. Each piece sits at the
// start of one 128-bit half of the step's registers. Both pieces are loaded before either is
// stored, so the pixels they share get the same result twice. (No buffer on the stack: a
// store of a few bytes that a wide load reads back waits for the store to reach the cache, on
// every row of a small rectangle.)

// K values of `Bytes` bytes into the low end of a register, or out of it.
template <int Bytes>
AVX2 inline __m128i LoadPiece(const void* p) {
    if constexpr (Bytes == 16) {
        return _mm_loadu_si128(static_cast<const __m128i*>(p));
    } else if constexpr (Bytes == 8) {
        return _mm_loadl_epi64(static_cast<const __m128i*>(p));
    } else {
        std::conditional_t<Bytes == 4, uint32_t, std::conditional_t<Bytes == 2, uint16_t, uint8_t>> v;
        std::memcpy(&v, p, Bytes);
        return _mm_cvtsi32_si128(int(v));
    }
}
template <int Bytes>
AVX2 inline void StorePiece(void* p, __m128i v) {
    if constexpr (Bytes == 16) {
        _mm_storeu_si128(static_cast<__m128i*>(p), v);
    } else if constexpr (Bytes == 8) {
        _mm_storel_epi64(static_cast<__m128i*>(p), v);
    } else {
        auto low = uint32_t(_mm_cvtsi128_si32(v));
        std::memcpy(p, &low, Bytes);
    }
}

// Two pieces of K pixels of type T, `apart` pixels apart, as the halves of one register.
template <int K, typename T>
AVX2 inline __m256i LoadPieces(const T* p, int apart) {
    return _mm256_inserti128_si256(_mm256_zextsi128_si256(LoadPiece<K * sizeof(T)>(p)),
                                   LoadPiece<K * sizeof(T)>(p + apart), 1);
}
template <int K, typename T>
AVX2 inline void StorePieces(T* p, int apart, __m256i v) {
    StorePiece<K * sizeof(T)>(p + apart, _mm256_extracti128_si256(v, 1));
    StorePiece<K * sizeof(T)>(p, _mm256_castsi256_si128(v));
}
// K pixels of 32 bits in the low end of a register of 8 (the source of 8 pixels of 16 bits).
template <int K>
AVX2 inline __m256i LoadSource(const uint32_t* p) {
    if constexpr (K == 8) {
        return Load256(p);
    } else {
        return _mm256_zextsi128_si256(LoadPiece<K * 4>(p));
    }
}
// Two pieces of K coverage bytes at the starts of the two 8-byte halves of 16.
template <int K>
AVX2 inline __m128i LoadCoverage(const uint8_t* p, int apart) {
    return _mm_unpacklo_epi64(LoadPiece<K>(p), LoadPiece<K>(p + apart));
}

// The row end of n pixels through Step::Run<K>(n - K, args...), K the largest piece size that
// fits twice: n pixels of 16 bits (fewer than 16) or, with `Quarter`, of 32 bits (fewer than 8).
template <class Step, bool Quarter = false, class... Args>
AVX2 inline void RowEnd(int n, Args... args) {
    if constexpr (!Quarter) {
        if (n >= 8) return Step::template Run<8>(n - 8, args...);
    }
    if (n >= 4) {
        Step::template Run<4>(n - 4, args...);
    } else if (n >= 2) {
        Step::template Run<2>(n - 2, args...);
    } else {
        Step::template Run<1>(0, args...);
    }
}

struct ConvertEnd {
    template <int K>
    AVX2 static void Run(int apart, uint16_t* dst, const uint32_t* src) {
        StorePieces<K>(dst, apart, ConvertRegs(LoadSource<K>(src), LoadSource<K>(src + apart)));
    }
};

struct OverEnd {
    template <int K>
    AVX2 static void Run(int apart, uint16_t* dst, const uint32_t* src, __m256i alpha, bool scaled,
                         bool perPixel) {
        __m256i d = LoadPieces<K>(dst, apart);
        StorePieces<K>(dst, apart,
                       OverRegs(d, LoadSource<K>(src), LoadSource<K>(src + apart), alpha, scaled, perPixel));
    }
};

struct ConstEnd {
    template <int K>
    AVX2 static void Run(int apart, uint16_t* dst, const uint16_t* src, __m256i alpha, __m256i inverse) {
        __m256i d = LoadPieces<K>(dst, apart);
        StorePieces<K>(dst, apart, ConstRegs(d, LoadPieces<K>(src, apart), alpha, inverse));
    }
};

struct CoverEnd {
    template <int K>
    AVX2 static void Run(int apart, uint16_t* dst, const uint8_t* coverage, const CoverColor* color) {
        __m128i c = LoadCoverage<K>(coverage, apart);
        if (_mm_testz_si128(c, c)) return;
        StorePieces<K>(dst, apart, CoverRegs(LoadPieces<K>(dst, apart), c, *color));
    }
};

struct Cover8888End {
    template <int K>
    AVX2 static void Run(int apart, uint32_t* dst, const uint8_t* coverage, const CoverColor8888* color) {
        uint64_t bytes = uint64_t(uint32_t(_mm_cvtsi128_si32(LoadPiece<K>(coverage)))) |
                         uint64_t(uint32_t(_mm_cvtsi128_si32(LoadPiece<K>(coverage + apart)))) << 32;
        if (bytes == 0) return;
        StorePieces<K>(dst, apart, Cover8Regs(LoadPieces<K>(dst, apart), bytes, *color));
    }
};

// ---------------------------------------------------------------------------------------------
// The rows

AVX2 void Convert8888To565Avx2(uint16_t* dst, const uint32_t* src, int n) {
    int i = 0;
    for (; i + 16 <= n; i += 16) Store256(dst + i, ConvertRegs(Load256(src + i), Load256(src + i + 8)));
    if (i == n) return;
    if (n >= 16) {
        // The last step again, over pixels partly done: the same values, the destination not read.
        i = n - 16;
        Store256(dst + i, ConvertRegs(Load256(src + i), Load256(src + i + 8)));
    } else {
        RowEnd<ConvertEnd>(n, dst, src);
    }
}

AVX2 void Over8888To565Avx2(uint16_t* dst, const uint32_t* src, int n, uint32_t constAlpha, bool perPixel) {
    const __m256i alpha = _mm256_set1_epi16(short(constAlpha));
    bool scaled = constAlpha != 255;
    int i = 0;
    for (; i + 16 <= n; i += 16)
        Store256(dst + i,
                 OverRegs(Load256(dst + i), Load256(src + i), Load256(src + i + 8), alpha, scaled, perPixel));
    if (i < n) RowEnd<OverEnd>(n - i, dst + i, src + i, alpha, scaled, perPixel);
}

AVX2 void Const565To565Avx2(uint16_t* dst, const uint16_t* src, int n, uint32_t constAlpha) {
    const __m256i alpha = _mm256_set1_epi16(short(constAlpha));
    const __m256i inverse = _mm256_set1_epi16(short(255 - constAlpha));
    int i = 0;
    for (; i + 16 <= n; i += 16)
        Store256(dst + i, ConstRegs(Load256(dst + i), Load256(src + i), alpha, inverse));
    if (i < n) RowEnd<ConstEnd>(n - i, dst + i, src + i, alpha, inverse);
}

// Steps whose coverage is all 0 leave their pixels unread and unwritten.
AVX2 void Cover565Avx2(uint16_t* dst, const uint8_t* coverage, int n, uint32_t argb) {
    const CoverColor color{
        _mm256_set1_epi16(short((argb >> 16) & 0xFF)), _mm256_set1_epi16(short((argb >> 8) & 0xFF)),
        _mm256_set1_epi16(short(argb & 0xFF)),
        _mm256_set1_epi16(short(((argb >> 8) & 0xF800) | ((argb >> 5) & 0x07E0) | ((argb >> 3) & 0x001F)))};
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coverage + i));
        if (_mm_testz_si128(c, c)) continue;
        Store256(dst + i, CoverRegs(Load256(dst + i), c, color));
    }
    if (i < n) RowEnd<CoverEnd>(n - i, dst + i, coverage + i, &color);
}

AVX2 void Cover8888Avx2(uint32_t* dst, const uint8_t* coverage, int n, uint32_t argb) {
    const __m256i solid = _mm256_set1_epi32(int(argb)), zero = _mm256_setzero_si256();
    const CoverColor8888 color{_mm256_unpacklo_epi8(solid, zero), _mm256_unpackhi_epi8(solid, zero), solid};
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t bytes;
        std::memcpy(&bytes, coverage + i, 8);
        if (bytes == 0) continue;
        Store256(dst + i, Cover8Regs(Load256(dst + i), bytes, color));
    }
    if (i < n) RowEnd<Cover8888End, true>(n - i, dst + i, coverage + i, &color);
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
