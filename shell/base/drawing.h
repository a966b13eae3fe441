// 16-bit drawing on device contexts: the operations the other base services build on.
#pragma once

#include <windows.h>

// The header of a 16-bit 5-6-5 DIB: BI_BITFIELDS followed by its three masks.
struct Rgb565BitmapInfo {
    BITMAPINFOHEADER header;
    DWORD masks[3];  // red, green, blue
};

// Fills (x, y, x + width, y + height) through an opaque empty text run in the DC's background
// colour, which is restored afterwards.
void FillSolidRect(HDC dc, int x, int y, int width, int height, COLORREF colour);

// SRCCOPY of the bitmap's area at (sourceX, sourceY) through a temporary memory DC; 0 when the DC
// or bitmap is missing or the memory DC cannot take the bitmap.
BOOL BlitBitmap(HDC dc, int x, int y, int width, int height, HBITMAP bitmap, int sourceX, int sourceY);

// A DIB section of 16 (5-6-5 bit fields) or 24 bits on the DC (the screen DC when NULL). A
// nonzero orientation flag gives bottom-up rows, 0 top-down. bits is written only when both it and
// the bitmap are non-null. NULL for any other depth or when the section cannot be made.
HBITMAP CreateRGBDIB(HDC dc, int width, int height, void** bits, int bottomUp, int bitsPerPixel);

// Fills the 16-bit header (size 40, planes 1, 16 bits, BI_BITFIELDS, image size width x 2 x
// height, three colours used) and the masks 0xF800, 0x07E0, 0x001F; returns info.
Rgb565BitmapInfo* InitRgb565BitmapInfo(Rgb565BitmapInfo* info, int width, int height);
