/*
 * Makes new bottom-up DIB sections from a rectangle of a source bitmap: a copy, a nine-grid
 * stretch or a quarter turn. Each path takes the pixel format from LayoutOf and creates its result
 * in that format. Copies and stretches are drawn by GDI between two memory device contexts; a turn
 * first copies the rectangle, then moves its pixels one by one in memory. A result stays in a
 * BitmapOwner while a later step can still fail, so a failure returns NULL and frees it.
 */
#include "bitmap_ops.h"

#include <cstdint>
#include <cstring>

#include "dib_section.h"

namespace qorimage {

namespace {

// One DIB's pixels as made by CreateDib (bottom-up), addressed from the top row.
struct Pixels {
    uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;
    WORD bitsPerPixel = 32;
    size_t stride = 0;

    // Row 0 is the last one in memory: with a height of 3, Row(0) is bits + 2 * stride and Row(2)
    // is bits itself. y must lie in 0 to height - 1.
    uint8_t* Row(int y) const { return bits + size_t(height - 1 - y) * stride; }
};

// `pixels` may be null. It is filled only on success and points into the bitmap's own memory, so
// it must not be used after the bitmap is deleted.
HBITMAP CreateBottomUp(HDC dc, int width, int height, const PixelLayout& layout, Pixels* pixels) {
    uint8_t* bits = nullptr;
    HBITMAP bitmap = CreateDib(dc, width, height, layout, RowOrder::BottomUp, &bits);
    if (bitmap && pixels)
        *pixels = Pixels{bits, width, height, layout.bitsPerPixel, DibStride(width, layout.bitsPerPixel)};
    return bitmap;
}

// Pixel (x, y) of `from` to (tx, ty) of `to`; both in the same layout.
inline void CopyPixel(const Pixels& from, int x, int y, const Pixels& to, int tx, int ty) {
    if (from.bitsPerPixel == 1) {
        // The leftmost pixel is the byte's highest bit: x = 10 lies in byte 1 and is shifted down
        // by 7 - 2 = 5. On the target side only the masked bit changes, since the byte also holds
        // seven neighbours.
        uint8_t bit = (from.Row(y)[x >> 3] >> (7 - (x & 7))) & 1;
        uint8_t& target = to.Row(ty)[tx >> 3];
        uint8_t mask = static_cast<uint8_t>(0x80 >> (tx & 7));
        target = static_cast<uint8_t>(bit ? target | mask : target & ~mask);
        return;
    }
    size_t bytes = from.bitsPerPixel / 8;
    std::memcpy(to.Row(ty) + size_t(tx) * bytes, from.Row(y) + size_t(x) * bytes, bytes);
}

// Clockwise quarter turns of the whole of `from` into `to`, whose sides fit the turn.
void Turn(const Pixels& from, const Pixels& to, QuarterTurns turns) {
    for (int y = 0; y < from.height; ++y) {
        for (int x = 0; x < from.width; ++x) {
            switch (turns) {
                case QuarterTurns::One:
                    // In a 3 x 2 source, (0, 0) goes to (1, 0), the top right of the 2 x 3 result,
                    // and (2, 1) goes to (0, 2), its bottom left.
                    CopyPixel(from, x, y, to, from.height - 1 - y, x);
                    break;
                case QuarterTurns::Two:
                    CopyPixel(from, x, y, to, from.width - 1 - x, from.height - 1 - y);
                    break;
                case QuarterTurns::Three:
                    // Here (0, 0) of the same 3 x 2 source goes to (0, 2), the bottom left.
                    CopyPixel(from, x, y, to, y, from.width - 1 - x);
                    break;
                case QuarterTurns::None:
                    CopyPixel(from, x, y, to, x, y);
                    break;
            }
        }
    }
}

HBITMAP CopyRect(HBITMAP source, const Rect& rect, Pixels* pixels) {
    PixelLayout layout;
    int sourceWidth = 0, sourceHeight = 0;
    if (!LayoutOf(source, &layout, &sourceWidth, &sourceHeight)) return NULL;
    ScreenDc screen;
    if (!screen.get()) return NULL;
    BitmapOwner copy(CreateBottomUp(screen.get(), rect.width(), rect.height(), layout, pixels));
    if (!copy.get()) return NULL;
    // Both contexts are declared after `copy`, so they are destroyed first: the bitmap is
    // deselected before its owner could delete it on a failure.
    MemoryDc from(screen.get(), source);
    MemoryDc to(screen.get(), copy.get());
    if (!from.ok() || !to.ok()) return NULL;
    if (!BitBlt(to.get(), 0, 0, rect.width(), rect.height(), from.get(), rect.left, rect.top, SRCCOPY))
        return NULL;
    return copy.release();
}

}  // namespace

bool MakeRect(int left, int top, int right, int bottom, Rect* out) {
    if (left >= right || top >= bottom) return false;
    // The difference is taken in 64 bits because it can pass int: -2000000000 to 2000000000 is
    // 4000000000 wide. Past this check, Rect's width() and height() cannot overflow.
    if (int64_t(right) - left > INT32_MAX || int64_t(bottom) - top > INT32_MAX) return false;
    *out = Rect{left, top, right, bottom};
    return true;
}

HBITMAP CopyBitmapRect(HBITMAP source, const Rect& rect) {
    return CopyRect(source, rect, nullptr);
}

HBITMAP StretchNineGrid(HBITMAP source, const Rect& rect, const Rect& grid, int width, int height) {
    // The grid lines lie within the rectangle, and the destination holds the four corners.
    if (grid.left < rect.left || grid.right > rect.right || grid.left > grid.right) return NULL;
    if (grid.top < rect.top || grid.bottom > rect.bottom || grid.top > grid.bottom) return NULL;
    // Corners keep their size and the middle takes the rest: a source from 0 to 10 with grid lines
    // at 3 and 7, stretched to 20, gives 3, 14 and 3, with the target columns starting at 0, 3 and
    // 17.
    const int leftWidth = grid.left - rect.left, rightWidth = rect.right - grid.right;
    const int topHeight = grid.top - rect.top, bottomHeight = rect.bottom - grid.bottom;
    const int middleWidth = width - leftWidth - rightWidth, middleHeight = height - topHeight - bottomHeight;
    const int sourceMiddleWidth = grid.right - grid.left, sourceMiddleHeight = grid.bottom - grid.top;
    // A negative middle means that the corners alone are larger than the destination.
    if (width <= 0 || height <= 0 || middleWidth < 0 || middleHeight < 0) return NULL;
    // An empty middle has nothing to stretch into a wider or taller one.
    if ((sourceMiddleWidth == 0 && middleWidth > 0) || (sourceMiddleHeight == 0 && middleHeight > 0))
        return NULL;

    PixelLayout layout;
    int sourceWidth = 0, sourceHeight = 0;
    if (!LayoutOf(source, &layout, &sourceWidth, &sourceHeight)) return NULL;
    ScreenDc screen;
    if (!screen.get()) return NULL;
    BitmapOwner result(CreateBottomUp(screen.get(), width, height, layout, nullptr));
    if (!result.get()) return NULL;
    MemoryDc from(screen.get(), source);
    MemoryDc to(screen.get(), result.get());
    if (!from.ok() || !to.ok()) return NULL;
    // COLORONCOLOR takes source pixels unmixed, where HALFTONE would average them.
    SetStretchBltMode(to.get(), COLORONCOLOR);

    // Columns and rows of the grid: source start and size, destination start and size.
    struct Band {
        int source, sourceSize, target, targetSize;
    };
    const Band columns[3] = {{rect.left, leftWidth, 0, leftWidth},
                             {grid.left, sourceMiddleWidth, leftWidth, middleWidth},
                             {grid.right, rightWidth, width - rightWidth, rightWidth}};
    const Band rows[3] = {{rect.top, topHeight, 0, topHeight},
                          {grid.top, sourceMiddleHeight, topHeight, middleHeight},
                          {grid.bottom, bottomHeight, height - bottomHeight, bottomHeight}};
    for (const Band& row : rows) {
        for (const Band& column : columns) {
            // A grid line on the rectangle's edge, or a destination that holds just the corners,
            // leaves empty bands with nothing to draw.
            if (column.targetSize == 0 || row.targetSize == 0) continue;
            BOOL drawn = column.sourceSize == column.targetSize && row.sourceSize == row.targetSize
                             ? BitBlt(to.get(), column.target, row.target, column.targetSize, row.targetSize,
                                      from.get(), column.source, row.source, SRCCOPY)
                             : StretchBlt(to.get(), column.target, row.target, column.targetSize,
                                          row.targetSize, from.get(), column.source, row.source,
                                          column.sourceSize, row.sourceSize, SRCCOPY);
            if (!drawn) return NULL;
        }
    }
    return result.release();
}

HBITMAP RotateBitmapRect(HBITMAP source, const Rect& rect, QuarterTurns turns) {
    if (turns == QuarterTurns::None) return CopyBitmapRect(source, rect);
    Pixels upright;
    // Turn needs pixels it can address as bottom-up rows, which the source may not offer, so it
    // works on a copy. `upright` points into that copy, which therefore has to outlive the Turn
    // call.
    BitmapOwner copy(CopyRect(source, rect, &upright));
    if (!copy.get()) return NULL;
    PixelLayout layout;
    int width = 0, height = 0;
    if (!LayoutOf(copy.get(), &layout, &width, &height)) return NULL;
    // One and three turns exchange the sides: 300 x 200 becomes 200 x 300.
    bool sideways = turns != QuarterTurns::Two;
    ScreenDc screen;
    Pixels turned;
    HBITMAP result =
        CreateBottomUp(screen.get(), sideways ? height : width, sideways ? width : height, layout, &turned);
    if (!result) return NULL;
    Turn(upright, turned, turns);
    return result;
}

}  // namespace qorimage
