/*
 * Turns lines and rounded boxes into horizontal runs of pixels and paints each run through one
 * raster operation. A SpanPainter fixes its colour or brush and its operation when built, then
 * takes rows in logical coordinates, shifts them by the DC's origin and cuts them to each clip
 * rectangle. PaintLine drives the painter itself, while RoundedSpan only computes the ends of one
 * row and leaves the painting to its caller. The painted area is gathered as one bounding box and
 * handed to the DC when the painter is destroyed, so a painter must not outlive its DcAccess.
 */
#include "shapes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace hs::gdi {

namespace {

constexpr int64_t kLongLine = 1 << 15;

// The ROP3 that applies a binary raster operation of the pattern P to the destination D.
uint8_t Rop3FromRop2(int rop2) {
    // R2_COPYPEN is 13, so f is 1100 in binary: the bits with P set, which spread out to 0xF0.
    // R2_NOP is 11, f is 1010, and the result is 0xAA, the destination itself.
    int f = rop2 - 1;  // bit (P << 1 | D) of the R2 code minus one
    uint8_t rop3 = 0;
    for (int m = 0; m < 8; ++m) {
        // Bit 1 of m, the source, is left out of the index, so the result never depends on a
        // source; Span can therefore pass ApplyRop a null one.
        if ((f >> (((m >> 2) << 1) | (m & 1))) & 1) rop3 |= uint8_t(1 << m);
    }
    return rop3;
}

}  // namespace

SpanPainter::SpanPainter(DcAccess& dst, COLORREF color, int rop2) : dst_(dst) {
    pattern_.solid = true;
    pattern_.value = PixelFromColor(dst.surface().format, color);
    rop3_ = Rop3FromRop2(rop2);
}

SpanPainter::SpanPainter(DcAccess& dst, const Brush* brush, int rop2) : dst_(dst) {
    paints_ = MakePatternReader(brush, *dst.context(), dst.surface().format, monoScratch_, &pattern_);
    rop3_ = Rop3FromRop2(rop2);
}

SpanPainter::~SpanPainter() {
    dst_.Damage(touched_);
}

void SpanPainter::Span(int y, int x0, int x1) {
    // 0xAA keeps the destination, so returning here also keeps the row out of the damaged area.
    if (!paints_ || x0 >= x1 || rop3_ == 0xAA) return;
    POINT o = dst_.origin();
    // In 64 bits, so that a span near the edge of the coordinate range cannot wrap.
    auto clamp = [](int64_t v) { return int(std::clamp<int64_t>(v, -(int64_t(1) << 30), int64_t(1) << 30)); };
    RECT run{clamp(int64_t(x0) + o.x), clamp(int64_t(y) + o.y), clamp(int64_t(x1) + o.x),
             clamp(int64_t(y) + o.y + 1)};
    const Surface& s = dst_.surface();
    uint32_t mask = PixelMask(s.format);
    for (const RECT& c : dst_.clip()) {
        RECT r = Intersect(run, c);
        if (IsEmpty(r)) continue;
        uint8_t* row = s.Row(r.top);
        // With 0xF0 the old pixels don't matter: a solid pattern is filled in one go, and a
        // patterned one is stored without loading the destination first.
        if (rop3_ == 0xF0 && pattern_.solid) {
            FillRun(s.format, row, r.left, r.right - r.left, pattern_.value);
        } else {
            uint32_t P[kChunk], D[kChunk];
            for (int x = r.left; x < r.right; x += kChunk) {
                int m = r.right - x < kChunk ? r.right - x : kChunk;
                pattern_.Read(x, r.top, m, P);
                if (rop3_ != 0xF0) {
                    LoadNative(s.format, row, x, m, D);
                    ApplyRop(rop3_, P, nullptr, D, m, mask);
                    StoreNative(s.format, row, x, m, D);
                } else {
                    StoreNative(s.format, row, x, m, P);
                }
            }
        }
        touched_ = Bounds(touched_, r);
    }
}

bool SpanPainter::ClipRows(int* top, int* bottom) const {
    RECT bounds = dst_.clipBounds();
    if (IsEmpty(bounds)) return false;
    POINT o = dst_.origin();
    if (*top < bounds.top - o.y) *top = bounds.top - o.y;
    if (*bottom > bounds.bottom - o.y) *bottom = bounds.bottom - o.y;
    return *top < *bottom;
}

RECT SpanPainter::LogicalClip() const {
    RECT bounds = dst_.clipBounds();
    POINT o = dst_.origin();
    return IsEmpty(bounds) ? RECT{} : Offset(bounds, -o.x, -o.y);
}

bool RoundedSpan(int l, int t, int r, int b, int cw, int ch, int y, int* x0, int* x1) {
    if (l >= r || t >= b || y < t || y >= b) return false;
    cw = cw < 0 ? 0 : cw > r - l ? r - l : cw;
    ch = ch < 0 ? 0 : ch > b - t ? b - t : ch;
    // With an odd ch the middle row belongs to neither half and gets the full width: ch = 5 gives
    // two top rows, two bottom rows and one between.
    int half = ch / 2;
    bool top = y < t + half, bottom = y >= b - half;
    if (cw < 2 || ch < 2 || (!top && !bottom)) {
        *x0 = l;
        *x1 = r;
        return true;
    }
    // The corner ellipse of the box (l, ct) - (l + cw, ct + ch) at pixel centres.
    int ct = top ? t : b - ch;
    double a = cw / 2.0, e = ch / 2.0;
    double cx = l + a, cy = ct + e;
    // For the box 7 x 5 with corners 7 x 5, row 0 gives v = -0.8, rest = 0.36 and dx = 2.1, so
    // left is ceil(0.9) = 1 and the span is [1, 6).
    double v = (y + 0.5 - cy) / e;
    double rest = 1.0 - v * v;
    if (rest < 0) return false;
    double dx = a * std::sqrt(rest);
    int left = int(std::ceil(cx - dx - 0.5));
    if (left < l) left = l;
    int right = l + r - left;  // the mirror image of the left edge
    if (left >= right) return false;
    *x0 = left;
    *x1 = right;
    return true;
}

void PaintLine(SpanPainter& painter, int x0, int y0, int x1, int y1, int width, bool dashed) {
    if (width < 1) width = 1;
    int before = width / 2;
    auto stamp = [&](int x, int y) {
        int top = y - before, bottom = y - before + width;
        if (!painter.ClipRows(&top, &bottom)) return;
        for (int row = top; row < bottom; ++row) painter.Span(row, x - before, x - before + width);
    };
    if (!dashed && y0 == y1 && width == 1) {
        if (x0 < x1) painter.Span(y0, x0, x1);
        // Going left, the start x0 is painted and the end x1 is not, hence both bounds move up by
        // one: from 4 to 0 paints [1, 5).
        if (x1 < x0) painter.Span(y0, x1 + 1, x0 + 1);
        return;
    }
    int64_t extent = std::max(std::llabs(int64_t(x1) - x0), std::llabs(int64_t(y1) - y0));
    if (extent > kLongLine) {
        // Cut to the clip (widened by the pen) in floating point; the end stays left out.
        RECT c = painter.LogicalClip();
        if (IsEmpty(c)) return;
        double t0 = 0, t1 = 1, ax = x0, ay = y0, ddx = double(x1) - x0, ddy = double(y1) - y0;
        auto cut = [&](double p, double q) {  // Liang-Barsky: p * t <= q
            if (p == 0) return q >= 0;
            double t = q / p;
            if (p < 0) t0 = std::max(t0, t);
            if (p > 0) t1 = std::min(t1, t);
            return t0 <= t1;
        };
        // The margin exceeds the pen's reach, so a cut end lies outside the clip and leaving out
        // its point shows nothing.
        double m = width + 1;
        if (!cut(-ddx, ax - (c.left - m)) || !cut(ddx, (c.right + m) - ax) || !cut(-ddy, ay - (c.top - m)) ||
            !cut(ddy, (c.bottom + m) - ay)) {
            return;
        }
        x1 = int(std::lround(ax + t1 * ddx));
        y1 = int(std::lround(ay + t1 * ddy));
        x0 = int(std::lround(ax + t0 * ddx));
        y0 = int(std::lround(ay + t0 * ddy));
    }
    // Bresenham; the pattern of a dashed pen is 18 pixels on, 6 off.
    int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = (dx > dy ? dx : -dy) / 2;
    int x = x0, y = y0, step = 0;
    // Stopping on reaching the end is what leaves out the last point; a line whose ends are equal
    // paints nothing here.
    while (x != x1 || y != y1) {
        if (!dashed || step % 24 < 18) stamp(x, y);
        ++step;
        // Both tests use the error from before the step, so one pass can move along both axes; a
        // 45 degree line does so each time.
        int e2 = err;
        if (e2 > -dx) {
            err -= dy;
            x += sx;
        }
        if (e2 < dy) {
            err += dx;
            y += sy;
        }
    }
}

}  // namespace hs::gdi
