// Copies between the shell's top-down 16-bit 5-6-5 DIB sections, opaque or through a mask whose
// green field is each pixel's opacity (0 keeps the destination). The area is cut to every
// bitmap it touches, so a copy that reaches past an edge draws the part that fits.
#pragma once

#include <windows.h>

// On bitmap descriptions (GetObject of a DIB section: bits, row bytes, size, 16 bits per pixel).
// A null mask copies opaque. False when a description has no bits or is not 16-bit.
BOOL CopyBitsMasked(const BITMAP* destination, int x, int y, int width, int height, const BITMAP* source,
                    int sourceX, int sourceY, const BITMAP* mask, int maskX, int maskY);

// The same on bitmaps; the mask is read at the source's position. False when a bitmap is null or
// has no bits.
BOOL CopyBitmapBlend(HBITMAP destination, int x, int y, int width, int height, HBITMAP source, HBITMAP mask,
                     int sourceX, int sourceY);

// The description of a 16-bit DIB section with bits; false otherwise.
bool DescribeDib16(HBITMAP bitmap, BITMAP* description);
