// Copies, nine-grid stretches and quarter turns of bitmaps, into new bottom-up DIB sections in
// the source's pixel format.
#pragma once

#include <windows.h>

namespace qorimage {

// A bitmap's rectangle, checked: left < right and top < bottom.
struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};
bool MakeRect(int left, int top, int right, int bottom, Rect* out);

HBITMAP CopyBitmapRect(HBITMAP source, const Rect& rect);
HBITMAP StretchNineGrid(HBITMAP source, const Rect& rect, const Rect& grid, int width, int height);

enum class QuarterTurns { None = 0, One = 1, Two = 2, Three = 3 };
HBITMAP RotateBitmapRect(HBITMAP source, const Rect& rect, QuarterTurns turns);

}  // namespace qorimage
