/*
 * Scales the blue, green and red bytes of pixels by their own alpha, in place. The public entry
 * point picks a vector loop by processor; that loop handles whole groups and returns how many
 * pixels it did, and the scalar loop finishes the rest from there. One row can therefore pass
 * through two loops, so all of them have to round alike.
 */
#include "premultiply.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define QOR_HAVE_X86_PATHS 1
#endif

namespace qorimage {

namespace {

static_assert(std::endian::native == std::endian::little, "pixels are read as little-endian words");

// x / 255 for each 16-bit lane of products x <= 255 * 255: (x + 1 + (x >> 8)) >> 8 is exact there.
inline uint32_t DivideLanesBy255(uint32_t lanes) {
    // The largest product, 65025, gives 65025 + 1 + 254 = 65280, still below 65536, so nothing
    // carries into the neighbouring lane. For 200 * 128 = 25600 the sum is 25701, and the shift
    // leaves 100.
    uint32_t t = lanes + 0x00010001u + ((lanes >> 8) & 0x00FF00FFu);
    return (t >> 8) & 0x00FF00FFu;
}

void PremultiplyScalar(uint8_t* pixels, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        uint32_t pixel;
        std::memcpy(&pixel, pixels + 4 * i, 4);  // little-endian: B in bits 0..7, A in 24..31
        uint32_t alpha = pixel >> 24;
        // Blue and red share one multiplication: each product stays within its own 16 bits.
        uint32_t blueRed = DivideLanesBy255((pixel & 0x00FF00FFu) * alpha);
        uint32_t green = DivideLanesBy255(((pixel >> 8) & 0x000000FFu) * alpha);
        pixel = (pixel & 0xFF000000u) | blueRed | (green << 8);
        std::memcpy(pixels + 4 * i, &pixel, 4);
    }
}

#if QOR_HAVE_X86_PATHS
// The same rule on 16-bit lanes: pixels widened to words, each channel times its pixel's alpha,
// divided as above; the alpha bytes are put back as they were. SSE2 takes four pixels a step.
inline __m128i PremultiplyWide(__m128i wide) {
    // The selector 0xFF copies word 3 of each pixel, its alpha, over all four words.
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(wide, 0xFF), 0xFF);
    const __m128i product = _mm_mullo_epi16(wide, alpha);
    // Products above 32767 are normal here, so the shifts must be the logical ones; an arithmetic
    // shift would drag the sign bit in.
    const __m128i t = _mm_add_epi16(_mm_add_epi16(product, _mm_set1_epi16(1)), _mm_srli_epi16(product, 8));
    return _mm_srli_epi16(t, 8);
}

size_t PremultiplySse2(uint8_t* pixels, size_t count) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaBytes = _mm_set1_epi32(int(0xFF000000u));
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i* at = reinterpret_cast<__m128i*>(pixels + 4 * i);
        const __m128i four = _mm_loadu_si128(at);
        const __m128i low = PremultiplyWide(_mm_unpacklo_epi8(four, zero));
        const __m128i high = PremultiplyWide(_mm_unpackhi_epi8(four, zero));
        // The alpha lanes now hold a * a / 255, so they are masked out and the original alpha
        // bytes are merged back.
        const __m128i colours = _mm_andnot_si128(alphaBytes, _mm_packus_epi16(low, high));
        _mm_storeu_si128(at, _mm_or_si128(colours, _mm_and_si128(four, alphaBytes)));
    }
    // The count done is a multiple of four; zero to three pixels are left to the caller.
    return i;
}

// Lets single functions use AVX2 instructions while the rest of the file is built for the
// baseline, so they may run only after CpuHasAvx2 has said yes.
#define AVX2 __attribute__((target("avx2")))

AVX2 inline __m256i PremultiplyWideAvx2(__m256i wide) {
    const __m256i alpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(wide, 0xFF), 0xFF);
    const __m256i product = _mm256_mullo_epi16(wide, alpha);
    const __m256i t =
        _mm256_add_epi16(_mm256_add_epi16(product, _mm256_set1_epi16(1)), _mm256_srli_epi16(product, 8));
    return _mm256_srli_epi16(t, 8);
}

// Eight pixels a step; unpacking and packing both work within 128-bit halves, so the order holds.
AVX2 size_t PremultiplyAvx2(uint8_t* pixels, size_t count) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alphaBytes = _mm256_set1_epi32(int(0xFF000000u));
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256i* at = reinterpret_cast<__m256i*>(pixels + 4 * i);
        const __m256i eight = _mm256_loadu_si256(at);
        const __m256i low = PremultiplyWideAvx2(_mm256_unpacklo_epi8(eight, zero));
        const __m256i high = PremultiplyWideAvx2(_mm256_unpackhi_epi8(eight, zero));
        const __m256i colours = _mm256_andnot_si256(alphaBytes, _mm256_packus_epi16(low, high));
        _mm256_storeu_si256(at, _mm256_or_si256(colours, _mm256_and_si256(eight, alphaBytes)));
    }
    return i;
}

bool CpuHasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#endif

}  // namespace

void PremultiplyPixels(uint8_t* pixels, size_t count) {
#if QOR_HAVE_X86_PATHS
    // The processor is asked once, on the first call.
    static const bool avx2 = CpuHasAvx2();
    if (avx2) {
        size_t done = PremultiplyAvx2(pixels, count);
        PremultiplyScalar(pixels + 4 * done, count - done);
        return;
    }
#endif
    PremultiplyPixelsWithoutAvx2(pixels, count);
}

void PremultiplyPixelsWithoutAvx2(uint8_t* pixels, size_t count) {
    size_t done = 0;
#if QOR_HAVE_X86_PATHS
    done = PremultiplySse2(pixels, count);
#endif
    PremultiplyScalar(pixels + 4 * done, count - done);
}

}  // namespace qorimage
