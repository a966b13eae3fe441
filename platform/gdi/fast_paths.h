// The fast row routines (AVX2, chosen at run time). Each may decline (false, or a null routine)
// and the caller then runs the portable routine, which is the definition; tests hold the two equal.
#pragma once

#include <cstdint>

namespace hs::gdi::fast {

// True when the CPU has the instructions and the fast paths are switched on.
bool Enabled();
// Tests switch them off to run the portable routines.
void SetEnabled(bool on);

bool Fill16(uint16_t* dst, int n, uint16_t value);

// The same routines as functions to call row after row: null when the fast paths are off, so
// that a blit decides once and its rows make no further checks.
using ConvertRow = void (*)(uint16_t* dst, const uint32_t* src, int n);
using OverRow = void (*)(uint16_t* dst, const uint32_t* src, int n, uint32_t constAlpha, bool perPixel);
ConvertRow Convert8888To565Routine();
OverRow Over8888To565Routine();
// One opaque colour (canonical, alpha 255) through n coverage bytes, each the pixel's constant
// alpha (the text module's glyphs).
using Cover565Row = void (*)(uint16_t* dst, const uint8_t* coverage, int n, uint32_t argb);
using Cover8888Row = void (*)(uint32_t* dst, const uint8_t* coverage, int n, uint32_t argb);
Cover565Row Cover565Routine();
Cover8888Row Cover8888Routine();
// 8-8-8-8 to 5-6-5 by truncation (SRCCOPY).
bool Convert8888To565(uint16_t* dst, const uint32_t* src, int n);
// Source IN constant alpha OVER 5-6-5 (AlphaBlend onto 5-6-5 from 32 bits); without perPixel the
// source alpha counts as 255.
bool Over8888To565(uint16_t* dst, const uint32_t* src, int n, uint32_t constAlpha, bool perPixel);
// 5-6-5 over 5-6-5 at a constant alpha.
bool Const565To565(uint16_t* dst, const uint16_t* src, int n, uint32_t constAlpha);

}  // namespace hs::gdi::fast
