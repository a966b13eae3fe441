// Rows of the 16-bit fades and masked composites and of the 24-bit composite: the per-pixel
// formulas, which are the definition, and their vector forms (SSE2 or AVX2, 16-bit lanes, chosen
// at run time), which must give the same pixels. A vector routine takes a whole row, its tail
// included; callers use it only where the output does not partly overlap an input (the formulas
// read every input pixel before its output is written, a vector step reads a run of them).
#pragma once

#include <cstddef>
#include <cstdint>

namespace pixel_rows {

// The per-pixel formulas. Internal linkage: the AVX2 unit includes them too, and its copies must
// never stand in for the portable ones.

// Blend565Rect: (s x a + d x (255 - a)) >> 8 on each field's value; every sum stays below 2^14.
static inline uint16_t Fade(uint32_t s, uint32_t d, uint32_t a) {
    uint32_t inverse = 255 - a;
    uint32_t r = ((s >> 11) * a + (d >> 11) * inverse) >> 8;
    uint32_t g = (((s >> 5) & 0x3F) * a + ((d >> 5) & 0x3F) * inverse) >> 8;
    uint32_t b = ((s & 0x1F) * a + (d & 0x1F) * inverse) >> 8;
    return static_cast<uint16_t>((r << 11) | (g << 5) | b);
}

// BlendMasked565: the fade at 4 x the mask's green field; weight 0 keeps the destination.
static inline uint16_t Masked(uint32_t s, uint32_t d, uint32_t m) {
    uint32_t a = (m & 0x07E0) >> 3;
    return a == 0 ? static_cast<uint16_t>(d) : Fade(s, d, a);
}

constexpr uint32_t kSpreadMask = 0x07E0F81F;

// The 5-6-5 composite: d + (s - d) x a / 32 on the words spread to 0x07E0F81F, modulo 2^32.
static inline uint16_t SpreadBlend(uint32_t picture, uint32_t background, uint32_t a) {
    uint32_t s = (picture | (picture << 16)) & kSpreadMask;
    uint32_t d = (background | (background << 16)) & kSpreadMask;
    uint32_t r = ((((s - d) * a) >> 5) + d) & kSpreadMask;
    return static_cast<uint16_t>(r | (r >> 16));
}

// How a 5-6-5 composite weighs its mask: key A shows the picture (at alpha 255 only), key B keeps
// the background, any other word blends with the weight (red field, flipped when key A's red is
// below key B's) x alpha / 255, 0 to 31.
struct Keys565 {
    uint16_t keyA = 0xFFFF;
    uint16_t keyB = 0;
    uint16_t flip = 0;  // 0 or 31
    uint16_t alpha = 255;
};

static inline uint32_t Weight565(uint32_t mask, const Keys565& keys) {
    return ((mask >> 11) ^ keys.flip) * keys.alpha / 255;
}

static inline uint16_t Composite565(uint16_t picture, uint16_t mask, uint16_t background,
                                    const Keys565& keys) {
    if (keys.alpha == 255 && mask == keys.keyA) return picture;
    if (mask == keys.keyB) return background;
    return SpreadBlend(picture, background, Weight565(mask, keys));
}

// The 24-bit composite of one byte: (a x p + (255 - a) x b + 127) / 255, rounded to nearest.
static inline uint8_t Mix255(uint32_t a, uint32_t p, uint32_t b) {
    return static_cast<uint8_t>(static_cast<uint16_t>(a * p + (255 - a) * b + 127) / 255);
}

// The vector routines. n counts pixels, or bytes for the 24-bit row.
struct VectorRows {
    // Blend565Rect's row at alpha 1 to 254.
    void (*fade)(uint16_t* d, const uint16_t* s, int n, uint32_t alpha);
    void (*masked)(uint16_t* d, const uint16_t* s, const uint16_t* m, int n);
    // Through the mask by the keys; without one (null) every pixel blends at the weight uniform.
    void (*composite565)(uint16_t* out, const uint16_t* picture, const uint16_t* mask,
                         const uint16_t* background, int n, const Keys565& keys, uint32_t uniform);
    // White shows, black keeps: each byte blends at its mask byte x alpha / 255, or without a
    // mask (null) at alpha itself.
    void (*composite24)(uint8_t* out, const uint8_t* picture, const uint8_t* mask, const uint8_t* background,
                        int n, uint32_t alpha);
};

// The widest routines this CPU runs, or null when they are switched off (or there are none).
const VectorRows* Vector();

enum class Width { Portable, Sse2, Avx2 };
// Tests narrow the choice to compare each form with the formulas; the CPU's limit still holds.
// Returns the width in use before.
Width SetWidth(Width width);
Width Widest();

// True when [out, out + bytes) is [in, in + bytes) itself or shares no byte with it.
inline bool NoPartialOverlap(const void* out, const void* in, size_t bytes) {
    auto o = reinterpret_cast<uintptr_t>(out), i = reinterpret_cast<uintptr_t>(in);
    return o == i || o + bytes <= i || i + bytes <= o;
}

}  // namespace pixel_rows
