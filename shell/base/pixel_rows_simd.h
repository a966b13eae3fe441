// The vector forms of pixel_rows.h, written once over a register type of 16-bit lanes: V128
// (SSE2, 8 lanes) and, in a unit built for AVX2, V256 (16 lanes). Everything here has internal
// linkage, so that the AVX2 unit's code never stands in for the SSE2 unit's. Only those two units
// include this header.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "base/pixel_rows.h"

// Every helper folds into its row loop: a call per step would cost more than the step.
#define ROWS_INLINE __attribute__((always_inline)) inline

namespace pixel_rows {
namespace {

struct V128 {
    using R = __m128i;
    static constexpr int kLanes = 8;
    ROWS_INLINE static R Load(const void* p) { return _mm_loadu_si128(static_cast<const R*>(p)); }
    ROWS_INLINE static void Store(void* p, R v) { _mm_storeu_si128(static_cast<R*>(p), v); }
    ROWS_INLINE static R Set(uint16_t v) { return _mm_set1_epi16(static_cast<short>(v)); }
    ROWS_INLINE static R And(R a, R b) { return _mm_and_si128(a, b); }
    ROWS_INLINE static R Or(R a, R b) { return _mm_or_si128(a, b); }
    ROWS_INLINE static R Xor(R a, R b) { return _mm_xor_si128(a, b); }
    ROWS_INLINE static R Add(R a, R b) { return _mm_add_epi16(a, b); }
    ROWS_INLINE static R Sub(R a, R b) { return _mm_sub_epi16(a, b); }
    ROWS_INLINE static R Mul(R a, R b) { return _mm_mullo_epi16(a, b); }
    ROWS_INLINE static R MulHigh(R a, R b) { return _mm_mulhi_epu16(a, b); }
    template <int n>
    ROWS_INLINE static R Right(R a) {
        return _mm_srli_epi16(a, n);
    }
    template <int n>
    ROWS_INLINE static R RightSigned(R a) {
        return _mm_srai_epi16(a, n);
    }
    template <int n>
    ROWS_INLINE static R Left(R a) {
        return _mm_slli_epi16(a, n);
    }
    ROWS_INLINE static R Equal(R a, R b) { return _mm_cmpeq_epi16(a, b); }
    // Lanes of `yes` where the select lanes are all ones, of `no` where they are zero.
    ROWS_INLINE static R Select(R select, R yes, R no) {
        return _mm_or_si128(_mm_and_si128(select, yes), _mm_andnot_si128(select, no));
    }
    // Bytes widened to words (the low and the high half), and words narrowed back.
    ROWS_INLINE static R Low(R bytes) { return _mm_unpacklo_epi8(bytes, _mm_setzero_si128()); }
    ROWS_INLINE static R High(R bytes) { return _mm_unpackhi_epi8(bytes, _mm_setzero_si128()); }
    ROWS_INLINE static R Narrow(R low, R high) { return _mm_packus_epi16(low, high); }
};

#if defined(__AVX2__)
struct V256 {
    using R = __m256i;
    static constexpr int kLanes = 16;
    ROWS_INLINE static R Load(const void* p) { return _mm256_loadu_si256(static_cast<const R*>(p)); }
    ROWS_INLINE static void Store(void* p, R v) { _mm256_storeu_si256(static_cast<R*>(p), v); }
    ROWS_INLINE static R Set(uint16_t v) { return _mm256_set1_epi16(static_cast<short>(v)); }
    ROWS_INLINE static R And(R a, R b) { return _mm256_and_si256(a, b); }
    ROWS_INLINE static R Or(R a, R b) { return _mm256_or_si256(a, b); }
    ROWS_INLINE static R Xor(R a, R b) { return _mm256_xor_si256(a, b); }
    ROWS_INLINE static R Add(R a, R b) { return _mm256_add_epi16(a, b); }
    ROWS_INLINE static R Sub(R a, R b) { return _mm256_sub_epi16(a, b); }
    ROWS_INLINE static R Mul(R a, R b) { return _mm256_mullo_epi16(a, b); }
    ROWS_INLINE static R MulHigh(R a, R b) { return _mm256_mulhi_epu16(a, b); }
    template <int n>
    ROWS_INLINE static R Right(R a) {
        return _mm256_srli_epi16(a, n);
    }
    template <int n>
    ROWS_INLINE static R RightSigned(R a) {
        return _mm256_srai_epi16(a, n);
    }
    template <int n>
    ROWS_INLINE static R Left(R a) {
        return _mm256_slli_epi16(a, n);
    }
    ROWS_INLINE static R Equal(R a, R b) { return _mm256_cmpeq_epi16(a, b); }
    ROWS_INLINE static R Select(R select, R yes, R no) { return _mm256_blendv_epi8(no, yes, select); }
    // Unpacking and packing work within each 128-bit half alike, so the bytes come back in order.
    ROWS_INLINE static R Low(R bytes) { return _mm256_unpacklo_epi8(bytes, _mm256_setzero_si256()); }
    ROWS_INLINE static R High(R bytes) { return _mm256_unpackhi_epi8(bytes, _mm256_setzero_si256()); }
    ROWS_INLINE static R Narrow(R low, R high) { return _mm256_packus_epi16(low, high); }
};
#endif

// floor(x / 255) for any 16-bit x.
template <class V>
ROWS_INLINE typename V::R Divide255(typename V::R x) {
    return V::template Right<7>(V::MulHigh(x, V::Set(0x8081)));
}

// The fade of 16-bit lanes at per-lane weights a and 255 - a (each field sum below 2^14), also
// given x 256 for red: the high half of (red << 11) x (a << 8) is red x a x 8, the sum already
// three places up, so red costs no shift.
template <class V>
ROWS_INLINE typename V::R FadeLanes(typename V::R s, typename V::R d, typename V::R a, typename V::R inverse,
                                    typename V::R a256, typename V::R inverse256) {
    const auto red = V::Set(0xF800), six = V::Set(0x3F), five = V::Set(0x1F);
    auto r = V::Add(V::MulHigh(V::And(s, red), a256), V::MulHigh(V::And(d, red), inverse256));
    auto g = V::Add(V::Mul(V::And(V::template Right<5>(s), six), a),
                    V::Mul(V::And(V::template Right<5>(d), six), inverse));
    auto b = V::Add(V::Mul(V::And(s, five), a), V::Mul(V::And(d, five), inverse));
    // (sum >> 8) back at the field's place: red << 11, green << 5.
    return V::Or(V::Or(V::And(r, red), V::And(V::template Right<3>(g), V::Set(0x07E0))),
                 V::template Right<8>(b));
}

template <class V>
ROWS_INLINE int FadeSteps(uint16_t* d, const uint16_t* s, int n, uint32_t alpha) {
    const auto a = V::Set(static_cast<uint16_t>(alpha)), inverse = V::Set(static_cast<uint16_t>(255 - alpha));
    const auto a256 = V::Set(static_cast<uint16_t>(alpha << 8)),
               inverse256 = V::Set(static_cast<uint16_t>((255 - alpha) << 8));
    int i = 0;
    for (; i + V::kLanes <= n; i += V::kLanes)
        V::Store(d + i, FadeLanes<V>(V::Load(s + i), V::Load(d + i), a, inverse, a256, inverse256));
    return i;
}

template <class V>
ROWS_INLINE int MaskedSteps(uint16_t* d, const uint16_t* s, const uint16_t* m, int n) {
    const auto ff = V::Set(0xFF), zero = V::Set(0);
    int i = 0;
    for (; i + V::kLanes <= n; i += V::kLanes) {
        auto dv = V::Load(d + i);
        auto mv = V::Load(m + i);
        auto a = V::And(V::template Right<3>(mv), V::Set(0xFC));
        auto a256 = V::template Left<8>(a);
        auto blended = FadeLanes<V>(V::Load(s + i), dv, a, V::Xor(a, ff), a256, V::Xor(a256, V::Set(0xFF00)));
        V::Store(d + i, V::Select(V::Equal(a, zero), dv, blended));
    }
    return i;
}

// One field of the composite: cd + floor(a x (cs - cd) / 32), the spread-word formula's result
// for that field (its borrows never cross into the next field's bits that the mask keeps).
template <class V>
ROWS_INLINE typename V::R CompositeField(typename V::R cs, typename V::R cd, typename V::R a) {
    return V::Add(cd, V::template RightSigned<5>(V::Mul(V::Sub(cs, cd), a)));
}

template <class V>
ROWS_INLINE typename V::R CompositeLanes(typename V::R p, typename V::R b, typename V::R a) {
    const auto six = V::Set(0x3F), five = V::Set(0x1F);
    auto r = CompositeField<V>(V::template Right<11>(p), V::template Right<11>(b), a);
    auto g = CompositeField<V>(V::And(V::template Right<5>(p), six), V::And(V::template Right<5>(b), six), a);
    auto bl = CompositeField<V>(V::And(p, five), V::And(b, five), a);
    return V::Or(V::Or(V::template Left<11>(r), V::template Left<5>(g)), bl);
}

template <class V>
ROWS_INLINE int Composite565Steps(uint16_t* out, const uint16_t* picture, const uint16_t* mask,
                                  const uint16_t* background, int n, const Keys565& keys, uint32_t uniform) {
    int i = 0;
    if (mask == nullptr) {
        const auto a = V::Set(static_cast<uint16_t>(uniform));
        for (; i + V::kLanes <= n; i += V::kLanes)
            V::Store(out + i, CompositeLanes<V>(V::Load(picture + i), V::Load(background + i), a));
        return i;
    }
    const auto flip = V::Set(keys.flip), alpha = V::Set(keys.alpha), keyB = V::Set(keys.keyB);
    // Key A shows the picture only at alpha 255: elsewhere it can match no mask word.
    const auto keyA = V::Set(keys.keyA), showA = V::Set(keys.alpha == 255 ? 0xFFFF : 0);
    const bool scaled = keys.alpha != 255;
    for (; i + V::kLanes <= n; i += V::kLanes) {
        auto m = V::Load(mask + i), p = V::Load(picture + i), b = V::Load(background + i);
        auto a = V::Xor(V::template Right<11>(m), flip);
        if (scaled) a = Divide255<V>(V::Mul(a, alpha));
        auto blended = CompositeLanes<V>(p, b, a);
        blended = V::Select(V::And(V::Equal(m, keyA), showA), p, blended);
        V::Store(out + i, V::Select(V::Equal(m, keyB), b, blended));
    }
    return i;
}

// Two registers of bytes at a time, widened to words: a x p + (255 - a) x b + 127 stays below 2^16.
template <class V>
ROWS_INLINE typename V::R MixWords(typename V::R a, typename V::R p, typename V::R b) {
    auto t = V::Add(V::Add(V::Mul(a, p), V::Mul(V::Xor(a, V::Set(0xFF)), b)), V::Set(127));
    return Divide255<V>(t);
}

template <class V>
ROWS_INLINE int Composite24Steps(uint8_t* out, const uint8_t* picture, const uint8_t* mask,
                                 const uint8_t* background, int n, uint32_t alpha) {
    constexpr int kBytes = V::kLanes * 2;
    const auto av = V::Set(static_cast<uint16_t>(alpha));
    int i = 0;
    for (; i + kBytes <= n; i += kBytes) {
        auto p = V::Load(picture + i), b = V::Load(background + i);
        typename V::R aLow = av, aHigh = av;
        if (mask != nullptr) {
            auto m = V::Load(mask + i);
            aLow = V::Low(m);
            aHigh = V::High(m);
            if (alpha != 255) {
                aLow = Divide255<V>(V::Mul(aLow, av));
                aHigh = Divide255<V>(V::Mul(aHigh, av));
            }
        }
        V::Store(out + i, V::Narrow(MixWords<V>(aLow, V::Low(p), V::Low(b)),
                                    MixWords<V>(aHigh, V::High(p), V::High(b))));
    }
    return i;
}

// The rows: the register's steps, then (for V256) 8-lane steps, then the formulas pixel by pixel.
template <class V>
void FadeRowOf(uint16_t* d, const uint16_t* s, int n, uint32_t alpha) {
    int i = FadeSteps<V>(d, s, n, alpha);
    if constexpr (V::kLanes > 8) i += FadeSteps<V128>(d + i, s + i, n - i, alpha);
    for (; i < n; ++i) d[i] = Fade(s[i], d[i], alpha);
}

template <class V>
void MaskedRowOf(uint16_t* d, const uint16_t* s, const uint16_t* m, int n) {
    int i = MaskedSteps<V>(d, s, m, n);
    if constexpr (V::kLanes > 8) i += MaskedSteps<V128>(d + i, s + i, m + i, n - i);
    for (; i < n; ++i) d[i] = Masked(s[i], d[i], m[i]);
}

template <class V>
void Composite565RowOf(uint16_t* out, const uint16_t* picture, const uint16_t* mask,
                       const uint16_t* background, int n, const Keys565& keys, uint32_t uniform) {
    int i = Composite565Steps<V>(out, picture, mask, background, n, keys, uniform);
    if constexpr (V::kLanes > 8)
        i += Composite565Steps<V128>(out + i, picture + i, mask != nullptr ? mask + i : nullptr,
                                     background + i, n - i, keys, uniform);
    for (; i < n; ++i)
        out[i] = mask != nullptr ? Composite565(picture[i], mask[i], background[i], keys)
                                 : SpreadBlend(picture[i], background[i], uniform);
}

template <class V>
void Composite24RowOf(uint8_t* out, const uint8_t* picture, const uint8_t* mask, const uint8_t* background,
                      int n, uint32_t alpha) {
    int i = Composite24Steps<V>(out, picture, mask, background, n, alpha);
    if constexpr (V::kLanes > 8)
        i += Composite24Steps<V128>(out + i, picture + i, mask != nullptr ? mask + i : nullptr,
                                    background + i, n - i, alpha);
    for (; i < n; ++i)
        out[i] = Mix255(mask != nullptr ? mask[i] * alpha / 255 : alpha, picture[i], background[i]);
}

template <class V>
constexpr VectorRows kRowsOf = {FadeRowOf<V>, MaskedRowOf<V>, Composite565RowOf<V>, Composite24RowOf<V>};

}  // namespace
}  // namespace pixel_rows

#undef ROWS_INLINE
