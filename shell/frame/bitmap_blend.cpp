/*
 * Copies a rectangle between 16-bit bitmaps, optionally through a mask, after trimming it to what
 * all the bitmaps cover. CopyBitmapBlend turns handles into descriptions and passes them to
 * CopyBitsMasked, which does the trimming and leaves the pixels to the 565 routines. Bitmaps in
 * another format, or without reachable bits, are refused before a pixel is written.
 */
#include "frame/bitmap_blend.h"

#include <algorithm>

#include "base/pixels565.h"

namespace {

bool Usable(const BITMAP* bitmap) {
    // GetObject gives a bits pointer only for DIB sections, so ordinary device bitmaps fail here.
    return bitmap != nullptr && bitmap->bmBits != nullptr && bitmap->bmBitsPixel == 16 &&
           bitmap->bmWidth > 0 && bitmap->bmHeight > 0;
}

WORD* Words(const BITMAP* bitmap) {
    return static_cast<WORD*>(bitmap->bmBits);
}

int Stride(const BITMAP* bitmap) {
    // Rows are padded to whole DWORDs in a DIB section, so the stride can exceed the width: 5
    // pixels take 12 bytes, which makes a stride of 6.
    return bitmap->bmWidthBytes / 2;
}

// Moves the area's near edge inside [0, limit) for one of the bitmaps, shifting the other
// positions with it, and cuts its far edge at limit.
void Cut(int* position, int limit, int* length, int* others[2]) {
    // With position -3 and length 10, the length becomes 7, the other two positions move on by 3
    // and this one becomes 0.
    if (*position < 0) {
        *length += *position;
        for (int i = 0; i < 2; ++i) *others[i] -= *position;
        *position = 0;
    }
    // A position at or beyond the limit leaves a length of zero or less, which the caller has to
    // check.
    if (*position + *length > limit) *length = limit - *position;
}

}  // namespace

bool DescribeDib16(HBITMAP bitmap, BITMAP* description) {
    if (bitmap == nullptr || GetObjectW(bitmap, sizeof(BITMAP), description) == 0) return false;
    return Usable(description);
}

BOOL CopyBitsMasked(const BITMAP* destination, int x, int y, int width, int height, const BITMAP* source,
                    int sourceX, int sourceY, const BITMAP* mask, int maskX, int maskY) {
    if (!Usable(destination) || !Usable(source) || (mask != nullptr && !Usable(mask))) return FALSE;
    int* xs[3][2] = {{&sourceX, &maskX}, {&x, &maskX}, {&x, &sourceX}};
    int* ys[3][2] = {{&sourceY, &maskY}, {&y, &maskY}, {&y, &sourceY}};
    // The order of the cuts does not matter for the result's bounds: a later cut that moves x on
    // by some pixels shortens the width by as many, so the far edge settled earlier stays where it
    // was.
    Cut(&x, destination->bmWidth, &width, xs[0]);
    Cut(&y, destination->bmHeight, &height, ys[0]);
    Cut(&sourceX, source->bmWidth, &width, xs[1]);
    Cut(&sourceY, source->bmHeight, &height, ys[1]);
    if (mask != nullptr) {
        Cut(&maskX, mask->bmWidth, &width, xs[2]);
        Cut(&maskY, mask->bmHeight, &height, ys[2]);
    }
    // A rectangle wholly outside one of the bitmaps counts as success with nothing to draw.
    if (width <= 0 || height <= 0) return TRUE;
    if (mask == nullptr) {
        return Blend565Rect(Words(destination), Stride(destination), destination->bmHeight, x, y, width,
                            height, Words(source), Stride(source), source->bmHeight, sourceX, sourceY, 255);
    }
    return BlendMasked565(Words(destination), Stride(destination), destination->bmHeight, x, y, width, height,
                          Words(source), Stride(source), source->bmHeight, sourceX, sourceY, Words(mask),
                          maskX, maskY, Stride(mask), mask->bmHeight);
}

BOOL CopyBitmapBlend(HBITMAP destination, int x, int y, int width, int height, HBITMAP source, HBITMAP mask,
                     int sourceX, int sourceY) {
    BITMAP to, from, through;
    if (!DescribeDib16(destination, &to) || !DescribeDib16(source, &from)) return FALSE;
    if (mask != nullptr && !DescribeDib16(mask, &through)) return FALSE;
    // The mask is read from the same offset as the source, so its pixels have to line up with the
    // source's, not with the destination's.
    return CopyBitsMasked(&to, x, y, width, height, &from, sourceX, sourceY,
                          mask != nullptr ? &through : nullptr, sourceX, sourceY);
}
