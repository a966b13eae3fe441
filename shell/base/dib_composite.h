// Compositing of 16-bit 5-6-5 and 24-bit DIB sections through grey-level masks, the DIB creator
// and filler the tabs use for their off-screen bitmaps, and the rotation of a 16-bit bitmap.
//
// Pixels are read in memory order, so a picture, its mask and the background must share one row
// order. Keys: key A is the mask value that shows the picture, key B the one that keeps the
// background (every caller passes white and black); each key channel must be 0 or full and the
// keys must differ. At 16 bits a key or colour of 0xFFFF or less is a 5-6-5 word as it stands,
// a larger one a COLORREF packed to 5-6-5.
#pragma once

#include <windows.h>

// As CreateRGBDIB with the opposite sense of the flag: nonzero gives top-down rows, 0 bottom-up.
HBITMAP CreateRGBDIBEx(HDC dc, int width, int height, void** bits, int topDown, int bitsPerPixel);

// Fills every pixel of a 16- or 24-bit DIB section with *colour; other depths are left alone.
// S_OK; E_FAIL when the bitmap is not a DIB section with bits; E_INVALIDARG without a colour.
HRESULT FillDIB(HBITMAP bitmap, const COLORREF* colour, int reserved);

// A new top-down 16-bit section holding the bottom-up 16-bit section turned by the angle (radians)
// with bilinear sampling, the background colour where no source pixel reaches. NULL for a
// top-down or non-16-bit source or when the result cannot be made. The caller deletes it.
HBITMAP RotateBitmap(HBITMAP bitmap, float angle, COLORREF background);

// Composites the picture (through the mask when given) at the global alpha over the area of the
// background at (x, y) into *output: a given bitmap must have the depth and exactly the area's
// size, NULL gets a new one (CreateRGBDIBEx with topDown) that the caller owns. E_FAIL: a bitmap
// cannot be described; E_NOTIMPL: wrong depth or no bits; E_INVALIDARG: the area does not fit,
// bad keys, a wrong output; E_OUTOFMEMORY: no output could be made. Nothing is written on failure.
HRESULT AlphaMaskComposite24(HBITMAP picture, HBITMAP mask, const COLORREF* keyA, const COLORREF* keyB,
                             HBITMAP background, int x, int y, HBITMAP* output, int alpha, int topDown);
HRESULT AlphaMaskComposite565(HBITMAP picture, HBITMAP mask, COLORREF keyA, COLORREF keyB, HBITMAP background,
                              int x, int y, HBITMAP* output, int alpha, int topDown);

// The drawing forms: the DC's pixels under the picture are copied into a work bitmap, the picture
// is composited over them (key A white, key B black) and the result copied back. Only 16- and
// 24-bit pictures draw; any failure leaves the DC untouched and is answered.
//
// At (x, y), natural size, global alpha (256 and above count as 255).
HRESULT AlphaBlitBitmap(HDC dc, int x, int y, HBITMAP picture, HBITMAP mask, int alpha);
// At (x, y), natural size, alpha 255, work bitmaps of the given row order.
HRESULT BlitMaskedBitmapEx(HDC dc, int x, int y, HBITMAP picture, HBITMAP mask, int topDown);
// At (left, top), alpha 255, clipped to the rectangle.
HRESULT BlitMaskedBitmapClipped(HDC dc, int left, int top, int right, int bottom, HBITMAP picture,
                                HBITMAP mask);
// Composited at natural size over the DC's pixels at (x, y), the result stretched onto the rectangle.
HRESULT StretchMaskedBitmap(HDC dc, int x, int y, int width, int height, HBITMAP picture, HBITMAP mask);
// The DC's rectangle brought to the picture's size, composited and stretched back.
HRESULT StretchMaskedBitmapEx(HDC dc, int x, int y, int width, int height, HBITMAP picture, HBITMAP mask,
                              int topDown);
