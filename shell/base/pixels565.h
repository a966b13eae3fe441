// Operations on buffers of 16-bit 5-6-5 pixels: a pointer, a row length in pixels (the stride)
// and a height in rows, addressed in memory order. Each returns 1 on success and 0 when refused:
// a null buffer, a negative coordinate or size, or an area outside its buffer; a refusal writes
// nothing.
#pragma once

#include <windows.h>

#include <cstdint>

// COLORREF 0x00BBGGRR to 5-6-5; the low bits of each channel are dropped, never rounded.
constexpr WORD PackRgb565(COLORREF colour) {
    return static_cast<WORD>(((colour & 0xF8) << 8) | ((colour & 0xFC00) >> 5) | ((colour & 0xF80000) >> 19));
}

// Fills the area with the colour packed to 5-6-5.
int Fill565Rect(WORD* buffer, int stride, int height, int x, int y, int width, int areaHeight,
                COLORREF colour);

// Blends the source area over the destination area per channel as
// (source x alpha + destination x (255 - alpha)) >> 8. Alpha 0 writes nothing, 255 copies; alpha
// is clamped to 0-255.
int Blend565Rect(WORD* destination, int destinationStride, int destinationHeight, int x, int y, int width,
                 int height, const WORD* source, int sourceStride, int sourceHeight, int sourceX, int sourceY,
                 int alpha);

// Halves every channel n times; n <= 0 changes nothing, n > 5 counts as 5.
int Darken565Rect(WORD* buffer, int stride, int height, int x, int y, int width, int areaHeight, int n);

// Blends the source over the destination with the weight 4 x the mask's green field (0-252) per
// pixel; weight 0 keeps the destination. The mask's values come as x, y, stride, height.
int BlendMasked565(WORD* destination, int destinationStride, int destinationHeight, int x, int y, int width,
                   int height, const WORD* source, int sourceStride, int sourceHeight, int sourceX,
                   int sourceY, const WORD* mask, int maskX, int maskY, int maskStride, int maskHeight);

// Blend565Rect on the bits of two 16-bit bitmap records (stride = row bytes / 2).
int BlendBitmap(const BITMAP* destination, int x, int y, int width, int height, const BITMAP* source,
                int sourceX, int sourceY, int alpha);
