// Alpha blending, one routine per destination format.
//
// The rule (pixman's "source IN constant OVER destination", bit for bit):
//   MUL(a, b)  = (t + (t >> 8)) >> 8 with t = a * b + 128      (a * b / 255, rounded to nearest)
//   s'         = each channel of the source MUL the constant alpha; without per-pixel alpha
//                (no AC_SRC_ALPHA, or a source without alpha) the source alpha counts as 255
//   result     = each channel: min(255, s'_c + MUL(d_c, 255 - s'_alpha))
// 5-6-5 and 5-5-5 destinations and sources widen to 8 bits by bit replication before and narrow
// by truncation after; 24-bit destinations have no alpha channel; 32-bit ones blend alpha too.
// So constant alpha a gives MUL(s, a) + MUL(d, 255 - a), and per-pixel alpha the premultiplied
// OVER; 8-8-8-8 over 5-6-5 equals pixman's over_8888_0565.
#pragma once

#include <cstdint>

#include "pixels.h"

// Only this module calls these: bound inside the library, without the PLT.
#pragma GCC visibility push(hidden)
namespace hs::gdi {

inline uint32_t Mul255(uint32_t a, uint32_t b) {
    uint32_t t = a * b + 0x80;
    return (t + (t >> 8)) >> 8;
}

// The rule above on canonical pixels. `s` is the source pixel with its alpha as the source gives
// it; perPixel false counts that alpha as 255.
inline uint32_t BlendPixel(uint32_t s, uint32_t d, uint32_t constAlpha, bool perPixel) {
    if (!perPixel) s |= 0xFF000000u;
    uint32_t sc[4] = {s & 0xFF, (s >> 8) & 0xFF, (s >> 16) & 0xFF, s >> 24};
    if (constAlpha != 255) {
        for (uint32_t& c : sc) c = Mul255(c, constAlpha);
    }
    uint32_t inverse = 255 - sc[3];
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        uint32_t c = sc[i] + Mul255((d >> (8 * i)) & 0xFF, inverse);
        out |= (c > 255 ? 255 : c) << (8 * i);
    }
    return out;
}

// One row of the portable routine: n source pixels (canonical) onto n destination pixels.
void BlendRowPortable(PixelFormat dstFormat, uint8_t* dstRow, int dstX, const uint32_t* src, int n,
                      uint32_t constAlpha, bool perPixel);

struct BltSource;
struct BltGeometry;
// AlphaBlend through the destination's access (logical coordinates).
bool AlphaBlendBlt(DcAccess& dst, const BltSource& src, const BltGeometry& logical,
                   const BLENDFUNCTION& blend);

}  // namespace hs::gdi
#pragma GCC visibility pop
