// Lines and filled shapes as horizontal spans: a painter clips spans to the DC and paints them
// with a pen or a brush through the DC's binary raster operation (SetROP2).
#pragma once

#include <vector>

#include "raster.h"

#pragma GCC visibility push(hidden)  // the module's own, as raster.h
namespace hs::gdi {

class SpanPainter {
public:
    // Paints in one colour.
    SpanPainter(DcAccess& dst, COLORREF color, int rop2);
    // Paints with a brush (solid or pattern); draws nothing for NULL_BRUSH.
    SpanPainter(DcAccess& dst, const Brush* brush, int rop2);
    ~SpanPainter();  // reports what was painted

    bool paints() const { return paints_; }
    // The rows [*top, *bottom) cut to those the clip lets through, so that a shape of any size
    // walks only rows that can show; false when none are left.
    bool ClipRows(int* top, int* bottom) const;
    RECT LogicalClip() const;  // the clip's bounds in logical coordinates
    // Logical coordinates; [x0, x1) of row y.
    void Span(int y, int x0, int x1);
    void Pixel(int x, int y) { Span(y, x, x + 1); }

private:
    DcAccess& dst_;
    bool paints_ = true;
    PatternReader pattern_;
    std::vector<uint32_t> monoScratch_;
    uint8_t rop3_ = 0xF0;
    RECT touched_{};
};

// The row spans of a rounded rectangle [l, r) x [t, b) with corner ellipses of cw x ch (an ellipse
// when they equal the sides): false for a row it does not cover.
bool RoundedSpan(int l, int t, int r, int b, int cw, int ch, int y, int* x0, int* x1);

// A line from (x0, y0) to (x1, y1) without its last point, the pen's width as a square brush.
// Lines far longer than any screen are first cut to the clip.
void PaintLine(SpanPainter& painter, int x0, int y0, int x1, int y1, int width, bool dashed);

}  // namespace hs::gdi
#pragma GCC visibility pop
