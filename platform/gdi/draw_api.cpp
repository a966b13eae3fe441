// Fills, frames, lines, shapes and single pixels.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "api_support.h"
#include "shapes.h"

using namespace hs::gdi;

namespace {

// Shapes take coordinates of the platform's range (27 bits), so that no sum of them overflows.
bool SaneCoordinates(std::initializer_list<int> values) {
    // Both limits are excluded: 134217727 passes and 134217728 fails. The last error is set here,
    // so callers just return FALSE.
    for (int v : values) {
        if (v <= -(1 << 27) || v >= (1 << 27)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
    }
    return true;
}

// Runs as a blit without a source, so rop must be one that needs no source pixels. The brush may
// be null when rop ignores it, as DSTINVERT does.
BOOL BrushRect(HDC hdc, const RECT& r, const Brush* brush, DWORD rop) {
    DcAccess dst(hdc);
    if (!dst.ok()) return FALSE;
    return RasterBlt(dst, nullptr, BltGeometry{r.left, r.top, r.right - r.left, r.bottom - r.top, 0, 0, 0, 0},
                     rop, brush);
}

// Outline of the pen's width drawn inside the box, interior filled with the brush: rounded
// rectangles and ellipses. Without a pen the shape is one pixel smaller to the right and below.
BOOL RoundedShape(HDC hdc, int l, int t, int r, int b, int cw, int ch) {
    // Checked before any width or inset is computed from the coordinates, since those sums rely on
    // the range.
    if (!SaneCoordinates({l, t, r, b, cw, ch})) return FALSE;
    DcAccess dst(hdc);
    if (!dst.ok()) return FALSE;
    DeviceContext& dc = *dst.context();
    RECT box = Normalized(l, t, r, b);
    const Pen* pen = dc.pen();
    bool outline = pen && !pen->isNull();
    if (!outline) {
        box.right -= 1;
        box.bottom -= 1;
    }
    int w = outline ? pen->width() : 0;
    // Decided after the box may have shrunk. Ellipse passes the full size as the corner size, so
    // without a pen a 10 pixel box compares 10 with 9 and still counts as an ellipse.
    bool ellipse = cw >= box.right - box.left && ch >= box.bottom - box.top;
    RECT inner{box.left + w, box.top + w, box.right - w, box.bottom - w};
    // The inner corners follow the outer ones at the pen's distance: a corner 8 wide with a pen of
    // 2 leaves 4. An ellipse stays an ellipse of the inner box.
    int icw = ellipse ? inner.right - inner.left : cw - 2 * w,
        ich = ellipse ? inner.bottom - inner.top : ch - 2 * w;
    {
        // The brush covers just the inside of the outline. With a mixing rop2 such as XOR, a pixel
        // painted by both brush and pen would come out wrong.
        SpanPainter fill(dst, dc.brush(), dc.state.rop2);
        int top = inner.top, bottom = inner.bottom;
        fill.ClipRows(&top, &bottom);
        for (int y = top; y < bottom; ++y) {
            int x0, x1;
            if (RoundedSpan(inner.left, inner.top, inner.right, inner.bottom, icw, ich, y, &x0, &x1))
                fill.Span(y, x0, x1);
        }
    }
    if (outline) {
        SpanPainter ring(dst, pen->color(), dc.state.rop2);
        int top = box.top, bottom = box.bottom;
        ring.ClipRows(&top, &bottom);
        for (int y = top; y < bottom; ++y) {
            int a0, a1, b0, b1;
            if (!RoundedSpan(box.left, box.top, box.right, box.bottom, cw, ch, y, &a0, &a1)) continue;
            // The ring is the outer span minus the inner one: outer 2..18 and inner 5..15 paint
            // 2..5 and 15..18. The min and max keep both pieces within the outer span. A row that
            // misses the inner shape is painted whole.
            if (RoundedSpan(inner.left, inner.top, inner.right, inner.bottom, icw, ich, y, &b0, &b1)) {
                ring.Span(y, a0, std::min(b0, a1));
                ring.Span(y, std::max(b1, a0), a1);
            } else {
                ring.Span(y, a0, a1);
            }
        }
    }
    return TRUE;
}

// Joins consecutive points with the DC's pen, and with close also the last point to the first.
// Without a visible pen it draws nothing, which callers still report as success.
void Lines(DcAccess& dst, const POINT* points, int count, bool close) {
    DeviceContext& dc = *dst.context();
    const Pen* pen = dc.pen();
    if (!pen || pen->isNull() || count < 2) return;
    SpanPainter painter(dst, pen->color(), dc.state.rop2);
    for (int i = 0; i + 1 < count; ++i) {
        PaintLine(painter, points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, pen->width(),
                  pen->style() == PS_DASH);
    }
    if (close) {
        PaintLine(painter, points[count - 1].x, points[count - 1].y, points[0].x, points[0].y, pen->width(),
                  pen->style() == PS_DASH);
    }
}

// Takes surface coordinates: callers add the DC's origin and check the clip first, because the row
// is read here without a test.
COLORREF ColorAt(const Surface& s, const DeviceContext& dc, int x, int y) {
    uint32_t v = ReadPixel(s.format, s.Row(y), x);
    if (s.format == PixelFormat::Mono1) {
        // Such a bitmap reads back as plain white for a set bit and black for a clear one. Other
        // monochrome surfaces look the bit up in their two palette entries.
        if (dc.bitmap() && dc.bitmap()->monoUsesDcColors()) return v ? 0xFFFFFF : 0x000000;
        return s.palette[v & 1];
    }
    return ColorFromPixel(s.format, v);
}

}  // namespace

extern "C" {

int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
    if (!lprc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The local keeps the brush until the blit is done, as BrushRect gets a bare pointer.
    auto brush = BrushArgument(hbr);
    if (!brush) return 0;
    return BrushRect(hDC, *lprc, brush.get(), PATCOPY);
}

int FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
    if (!lprc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto brush = BrushArgument(hbr);
    if (!brush) return 0;
    const RECT& r = *lprc;
    // An empty rectangle succeeds before the DC is looked at, so even a bad hDC goes unreported
    // here.
    if (IsEmpty(r)) return TRUE;
    // Four strips one pixel wide. The side strips leave out the top and bottom rows: for 0,0,10,5
    // the rows 0 and 4 are painted whole, then columns 0 and 9 in rows 1 to 3. The first failure
    // stops the rest.
    BOOL ok = BrushRect(hDC, RECT{r.left, r.top, r.right, r.top + 1}, brush.get(), PATCOPY);
    ok = ok && BrushRect(hDC, RECT{r.left, r.bottom - 1, r.right, r.bottom}, brush.get(), PATCOPY);
    ok = ok && BrushRect(hDC, RECT{r.left, r.top + 1, r.left + 1, r.bottom - 1}, brush.get(), PATCOPY);
    ok = ok && BrushRect(hDC, RECT{r.right - 1, r.top + 1, r.right, r.bottom - 1}, brush.get(), PATCOPY);
    return ok;
}

BOOL InvertRect(HDC hDC, const RECT* lprc) {
    if (!lprc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // DSTINVERT works on the destination alone, so no brush is needed, and a second call restores
    // the pixels.
    return BrushRect(hDC, *lprc, nullptr, DSTINVERT);
}

BOOL DrawFocusRect(HDC hDC, const RECT* lprc) {
    if (!lprc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DcAccess dst(hDC);
    if (!dst.ok()) return FALSE;
    // Every other pixel of the frame inverted, so that drawing it twice takes it away.
    const RECT& r = *lprc;
    if (!SaneCoordinates({int(r.left), int(r.top), int(r.right), int(r.bottom)})) return FALSE;
    // R2_NOT inverts the destination and ignores the pen colour, so the 0 has no effect.
    SpanPainter dots(dst, COLORREF(0), R2_NOT);
    RECT c = dots.LogicalClip();
    // Columns are limited to the clip first, as the accepted range allows a rectangle millions of
    // pixels wide.
    for (int x = std::max<int>(r.left, c.left); x < std::min<int>(r.right, c.right); ++x) {
        // A pixel is a dot when x + y is even, so the pattern hangs on the logical coordinates and
        // not on the rectangle's corner. A frame at 0,0 gets dots at x = 0, 2, 4 in its top row.
        if (((x + r.top) & 1) == 0) dots.Pixel(x, r.top);
        // In a rectangle one row high, top and bottom are the same row. Inverting it twice would
        // erase the dots, hence the test.
        if (r.bottom - 1 > r.top && ((x + r.bottom - 1) & 1) == 0) dots.Pixel(x, r.bottom - 1);
    }
    // The sides leave out the first and last rows, whose corner pixels are already done and would
    // be inverted back.
    int top = r.top + 1, bottom = r.bottom - 1;
    dots.ClipRows(&top, &bottom);
    for (int y = top; y < bottom; ++y) {
        if (((r.left + y) & 1) == 0) dots.Pixel(r.left, y);
        // The same guard for a rectangle one column wide.
        if (r.right - 1 > r.left && ((r.right - 1 + y) & 1) == 0) dots.Pixel(r.right - 1, y);
    }
    return TRUE;
}

BOOL DrawEdge(HDC hdc, LPRECT qrc, UINT edge, UINT grfFlags) {
    if (!qrc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!SaneCoordinates({int(qrc->left), int(qrc->top), int(qrc->right), int(qrc->bottom)})) return FALSE;
    DcAccess dst(hdc);
    if (!dst.ok()) return FALSE;
    // The work is done on a copy. The caller's rectangle changes at the end, and just with
    // BF_ADJUST.
    RECT r = *qrc;
    // Outer border first, then the inner one, each one pixel wide: light above and left of a
    // raised edge, dark below and right; the other way round when sunken.
    struct Border {
        // The first two are the edge bits that select this border, the other four are system
        // colour indices for its light and dark sides.
        UINT raised, sunken;
        int raisedLight, raisedDark, sunkenLight, sunkenDark;
    };
    const Border borders[2] = {
        {BDR_RAISEDOUTER, BDR_SUNKENOUTER, COLOR_3DLIGHT, COLOR_3DDKSHADOW, COLOR_BTNSHADOW,
         COLOR_BTNHIGHLIGHT},
        {BDR_RAISEDINNER, BDR_SUNKENINNER, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW, COLOR_3DDKSHADOW,
         COLOR_3DLIGHT},
    };
    for (const Border& border : borders) {
        // The outer border can use up a small rectangle: 2 by 2 is empty after it, and no inner
        // border is drawn.
        if (IsEmpty(r)) break;
        // If both bits are set, raised wins. A border with neither bit is skipped and does not
        // shrink the rectangle.
        bool raised = (edge & border.raised) != 0, sunken = (edge & border.sunken) != 0;
        if (!raised && !sunken) continue;
        COLORREF light = SystemColor(raised ? border.raisedLight : border.sunkenLight);
        COLORREF dark = SystemColor(raised ? border.raisedDark : border.sunkenDark);
        if (grfFlags & BF_MONO) light = dark = SystemColor(COLOR_WINDOWFRAME);
        // Tested after BF_MONO, so BF_FLAT wins when both are given.
        if (grfFlags & BF_FLAT) light = dark = SystemColor(COLOR_BTNSHADOW);
        {
            SpanPainter lightPainter(dst, light, R2_COPYPEN);
            if (grfFlags & BF_TOP) lightPainter.Span(r.top, r.left, r.right);
            int top = r.top, bottom = r.bottom;
            if ((grfFlags & BF_LEFT) && lightPainter.ClipRows(&top, &bottom)) {
                for (int y = top; y < bottom; ++y) lightPainter.Pixel(r.left, y);
            }
        }
        {
            // Painted after the light sides, so the shared corners at top right and bottom left
            // end up dark.
            SpanPainter darkPainter(dst, dark, R2_COPYPEN);
            if (grfFlags & BF_BOTTOM) darkPainter.Span(r.bottom - 1, r.left, r.right);
            int top = r.top, bottom = r.bottom;
            if ((grfFlags & BF_RIGHT) && darkPainter.ClipRows(&top, &bottom)) {
                for (int y = top; y < bottom; ++y) darkPainter.Pixel(r.right - 1, y);
            }
        }
        // Moves in just on the sides asked for, so the next border and the middle start inside
        // what was drawn. With BF_RECT and both borders, 0,0,20,20 becomes 2,2,18,18.
        if (grfFlags & BF_LEFT) ++r.left;
        if (grfFlags & BF_TOP) ++r.top;
        if (grfFlags & BF_RIGHT) --r.right;
        if (grfFlags & BF_BOTTOM) --r.bottom;
    }
    if ((grfFlags & BF_MIDDLE) && !IsEmpty(r)) {
        SpanPainter middle(dst, SystemColor(COLOR_BTNFACE), R2_COPYPEN);
        int top = r.top, bottom = r.bottom;
        middle.ClipRows(&top, &bottom);
        for (int y = top; y < bottom; ++y) middle.Span(y, r.left, r.right);
    }
    if (grfFlags & BF_ADJUST) *qrc = r;
    return TRUE;
}

BOOL DrawFrameControl(HDC hdc, LPRECT lprc, UINT uType, UINT uState) {
    if (!lprc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Kinds other than buttons are reported as unsupported and draw nothing.
    if (uType != DFC_BUTTON) {
        Unsupported("DrawFrameControl of this kind");
        return FALSE;
    }
    RECT r = *lprc;
    if (uState & DFCS_BUTTONPUSH) {
        // A checked push button looks the same as a pressed one.
        UINT edge = (uState & (DFCS_PUSHED | DFCS_CHECKED)) ? EDGE_SUNKEN : EDGE_RAISED;
        return DrawEdge(hdc, &r, edge, BF_RECT | BF_MIDDLE | BF_SOFT);
    }
    // Check boxes and radio buttons: a sunken white square with a mark when checked.
    int side = std::min(r.right - r.left, r.bottom - r.top);
    // The box is a square of the shorter side at the top left: 20 by 13 gives 13 by 13.
    RECT box{r.left, r.top, r.left + side, r.top + side};
    // BF_ADJUST turns box into the area inside the edge. A side of 13 loses 2 at both ends and
    // leaves 9, and the mark below, inset by 2 more, is 5 wide.
    if (!DrawEdge(hdc, &box, EDGE_SUNKEN, BF_RECT | BF_ADJUST)) return FALSE;
    RECT inside = box;
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    FillRect(hdc, &inside, white);
    if (uState & DFCS_CHECKED) {
        RECT mark{inside.left + 2, inside.top + 2, inside.right - 2, inside.bottom - 2};
        FillRect(hdc, &mark,
                 static_cast<HBRUSH>(GetStockObject((uState & DFCS_INACTIVE) ? GRAY_BRUSH : BLACK_BRUSH)));
    }
    return TRUE;
}

BOOL LineTo(HDC hdc, int nXEnd, int nYEnd) {
    DcAccess dst(hdc);
    if (!dst.ok()) return FALSE;
    DeviceContext& dc = *dst.context();
    POINT points[2] = {dc.state.position, POINT{nXEnd, nYEnd}};
    Lines(dst, points, 2, false);
    // The position moves even when no pen drew the line, so a following LineTo starts from here.
    dc.state.position = points[1];
    return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* lppt, int cPoints) {
    if (!lppt || cPoints < 2) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DcAccess dst(hdc);
    if (!dst.ok()) return FALSE;
    // The DC's current position is neither used nor moved, unlike in LineTo.
    Lines(dst, lppt, cPoints, false);
    return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* lpPoints, int nCount) {
    if (!lpPoints || nCount < 2) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DcAccess dst(hdc);
    if (!dst.ok()) return FALSE;
    DeviceContext& dc = *dst.context();
    {
        // Alternate filling at pixel centres; right and bottom edges stay outside.
        SpanPainter fill(dst, dc.brush(), dc.state.rop2);
        // With nothing to paint, the search for edge crossings is skipped and just the outline is
        // drawn.
        if (fill.paints()) {
            int top = lpPoints[0].y, bottom = lpPoints[0].y;
            for (int i = 1; i < nCount; ++i) {
                top = std::min<int>(top, lpPoints[i].y);
                bottom = std::max<int>(bottom, lpPoints[i].y);
            }
            fill.ClipRows(&top, &bottom);
            // First pixel whose centre is at or right of the crossing: 2.5 gives 2 and 2.6 gives
            // 3. Used for both ends of a span, it leaves no gap or overlap between shapes that
            // share an edge. The clamp keeps the conversion to int in range.
            auto column = [](double x) { return int(std::ceil(std::clamp(x, -1e9, 1e9) - 0.5)); };
            std::vector<double> xs;
            for (int y = top; y < bottom; ++y) {
                double yc = y + 0.5;
                xs.clear();
                for (int i = 0; i < nCount; ++i) {
                    POINT a = lpPoints[i], b = lpPoints[(i + 1) % nCount];
                    // Keeps edges whose ends lie on different sides of the row's centre.
                    // Horizontal edges drop out, so the division below is never by zero. The
                    // outline is closed, so the crossings come in even numbers and pair up.
                    if ((a.y <= yc) == (b.y <= yc)) continue;
                    // The edge from 0,0 to 10,4 in row 1 has yc = 1.5 and crosses at 1.5 * 10 / 4
                    // = 3.75, so the pixel there is column 4.
                    xs.push_back(a.x + (yc - a.y) * double(b.x - a.x) / double(b.y - a.y));
                }
                // Crossings arrive in vertex order. Sorted, the pairs first-second, third-fourth
                // and so on are the inside stretches, and what lies between pairs stays unfilled.
                std::sort(xs.begin(), xs.end());
                for (size_t i = 0; i + 1 < xs.size(); i += 2) {
                    fill.Span(y, column(xs[i]), column(xs[i + 1]));
                }
            }
        }
    }
    // Drawn after the filling, so the pen lies on top of it.
    Lines(dst, lpPoints, nCount, true);
    return TRUE;
}

BOOL Rectangle(HDC hdc, int nLeftRect, int nTopRect, int nRightRect, int nBottomRect) {
    if (!SaneCoordinates({nLeftRect, nTopRect, nRightRect, nBottomRect})) return FALSE;
    DcAccess dst(hdc);
    if (!dst.ok()) return FALSE;
    DeviceContext& dc = *dst.context();
    RECT r = Normalized(nLeftRect, nTopRect, nRightRect, nBottomRect);
    const Pen* pen = dc.pen();
    bool outline = pen && !pen->isNull();
    int w = outline ? pen->width() : 0;
    // With a pen of 1, 0,0,10,10 leaves 1..9 for the brush. Without a pen the last row and column
    // stay unpainted, so the filling is 0..9.
    RECT inner = outline ? RECT{r.left + w, r.top + w, r.right - w, r.bottom - w}
                         : RECT{r.left, r.top, r.right - 1, r.bottom - 1};
    {
        SpanPainter fill(dst, dc.brush(), dc.state.rop2);
        int top = inner.top, bottom = inner.bottom;
        fill.ClipRows(&top, &bottom);
        for (int y = top; y < bottom; ++y) fill.Span(y, inner.left, inner.right);
    }
    if (outline) {
        SpanPainter frame(dst, pen->color(), dc.state.rop2);
        int top = r.top, bottom = r.bottom;
        frame.ClipRows(&top, &bottom);
        for (int y = top; y < bottom; ++y) {
            // A pen too thick for the box makes inner cross over: width 4 with a pen of 3 gives
            // 3..1. The row is then painted once as a whole, since the two side spans would
            // overlap and a mixing rop2 would apply twice.
            if (y < inner.top || y >= inner.bottom || inner.left >= inner.right) {
                frame.Span(y, r.left, r.right);
            } else {
                frame.Span(y, r.left, inner.left);
                frame.Span(y, inner.right, r.right);
            }
        }
    }
    return TRUE;
}

BOOL RoundRect(HDC hdc, int nLeftRect, int nTopRect, int nRightRect, int nBottomRect, int nWidth,
               int nHeight) {
    // Negative corner sizes count as their absolute values.
    return RoundedShape(hdc, nLeftRect, nTopRect, nRightRect, nBottomRect, std::abs(nWidth),
                        std::abs(nHeight));
}

BOOL Ellipse(HDC hdc, int nLeftRect, int nTopRect, int nRightRect, int nBottomRect) {
    // Corners as large as the box make RoundedShape treat it as an ellipse. The absolute value
    // allows for corners given in swapped order, which RoundedShape normalizes.
    int w = std::abs(nRightRect - nLeftRect), h = std::abs(nBottomRect - nTopRect);
    return RoundedShape(hdc, nLeftRect, nTopRect, nRightRect, nBottomRect, w, h);
}

COLORREF SetPixel(HDC hdc, int X, int Y, COLORREF crColor) {
    DcAccess dst(hdc);
    if (!dst.ok()) return CLR_INVALID;
    POINT o = dst.origin();
    int x = X + o.x, y = Y + o.y;
    // The first clip rectangle holding the pixel settles it. A pixel outside all of them is not
    // written and gives CLR_INVALID.
    for (const RECT& c : dst.clip()) {
        if (!Contains(c, x, y)) continue;
        const Surface& s = dst.surface();
        WritePixel(s.format, s.Row(y), x, PixelFromColor(s.format, crColor));
        dst.Damage(RECT{x, y, x + 1, y + 1});
        // Read back after writing, so the caller gets the colour the surface really holds, which
        // can differ from crColor in a format with fewer bits.
        return ColorAt(s, *dst.context(), x, y);
    }
    return CLR_INVALID;
}

COLORREF GetPixel(HDC hdc, int nXPos, int nYPos) {
    DcAccess dst(hdc);
    if (!dst.ok()) return CLR_INVALID;
    POINT o = dst.origin();
    int x = nXPos + o.x, y = nYPos + o.y;
    for (const RECT& c : dst.clip()) {
        // The clip test also guards the read: a pixel outside the clip gives CLR_INVALID without
        // touching the surface.
        if (Contains(c, x, y)) return ColorAt(dst.surface(), *dst.context(), x, y);
    }
    return CLR_INVALID;
}

}  // extern "C"
