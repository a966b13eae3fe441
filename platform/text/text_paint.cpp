// Painting laid-out text.
#include "text_paint.h"

#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <vector>

#include "handset/gdi.h"

namespace hs::text {

namespace {

// The baseline's direction and the direction from the baseline down to the descent.
Point2 Along(const FontInstance& f) {
    return {f.cosine(), -f.sine()};
}
Point2 Down(const FontInstance& f) {
    return {f.sine(), f.cosine()};
}

Point2 At(Point2 start, const FontInstance& f, double along, double down) {
    Point2 a = Along(f), d = Down(f);
    return {start.x + a.x * along + d.x * down, start.y + a.y * along + d.y * down};
}

int Floor(double v) {
    return static_cast<int>(std::floor(v + 1e-9));
}

void Blend(gdi::DcAccess& dc, int x, int y, const uint8_t* coverage, int pitch, int w, int h, COLORREF color,
           const RECT* clip) {
    int x0 = x, y0 = y, x1 = x + w, y1 = y + h;
    if (clip) {
        x0 = std::max<int>(x0, clip->left);
        y0 = std::max<int>(y0, clip->top);
        x1 = std::min<int>(x1, clip->right);
        y1 = std::min<int>(y1, clip->bottom);
    }
    if (x0 >= x1 || y0 >= y1) return;
    dc.BlendCoverage(x0, y0, coverage + ptrdiff_t(y0 - y) * pitch + (x0 - x), pitch, x1 - x0, y1 - y0, color);
}

// The band between `from` and `to` (across the baseline, down positive) over [begin, end) along
// it: a plain fill when the text runs along an axis, else a quadrilateral with smooth edges.
void FillBand(gdi::DcAccess& dc, const FontInstance& f, Point2 start, double begin, double end, double from,
              double to, COLORREF color, const RECT* clip) {
    if (end <= begin || to <= from) return;
    Point2 corners[4] = {At(start, f, begin, from), At(start, f, end, from), At(start, f, end, to),
                         At(start, f, begin, to)};
    double minX = corners[0].x, maxX = minX, minY = corners[0].y, maxY = minY;
    for (const Point2& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    if (f.escapement() % 900 == 0) {
        RECT r{static_cast<LONG>(std::lround(minX)), static_cast<LONG>(std::lround(minY)),
               static_cast<LONG>(std::lround(maxX)), static_cast<LONG>(std::lround(maxY))};
        if (clip) {
            r.left = std::max(r.left, clip->left);
            r.top = std::max(r.top, clip->top);
            r.right = std::min(r.right, clip->right);
            r.bottom = std::min(r.bottom, clip->bottom);
        }
        if (r.left < r.right && r.top < r.bottom) dc.FillSolid(r, color);
        return;
    }
    int bx = Floor(minX), by = Floor(minY);
    int w = static_cast<int>(std::ceil(maxX)) - bx, h = static_cast<int>(std::ceil(maxY)) - by;
    if (w <= 0 || h <= 0 || int64_t(w) * h > (16 << 20)) return;
    std::vector<uint8_t> coverage(size_t(w) * size_t(h), 0);
    FT_Vector points[4];
    char tags[4];
    short contour = 3;
    for (int i = 0; i < 4; ++i) {
        // FreeType's bitmap has its origin at the lower-left corner, y up.
        points[i].x = std::lround((corners[i].x - bx) * 64.0);
        points[i].y = std::lround((by + h - corners[i].y) * 64.0);
        tags[i] = FT_CURVE_TAG_ON;
    }
    FT_Outline outline{};
    outline.n_points = 4;
    outline.n_contours = 1;
    outline.points = points;
    outline.tags = tags;
    outline.contours = &contour;
    FT_Bitmap bitmap{};
    bitmap.rows = h;
    bitmap.width = w;
    bitmap.pitch = w;
    bitmap.buffer = coverage.data();
    bitmap.num_grays = 256;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    {
        std::lock_guard<std::mutex> lock(FontSystemLock());
        if (FT_Outline_Get_Bitmap(FreeTypeLibrary(), &outline, &bitmap) != 0) return;
    }
    Blend(dc, bx, by, coverage.data(), w, w, h, color, clip);
}

}  // namespace

Point2 BaselineStart(const FontInstance& font, Point2 reference, UINT align, int width) {
    const TEXTMETRICW& tm = font.metrics();
    double along = 0;
    if ((align & TA_CENTER) == TA_CENTER) {
        along = -width / 2.0;
    } else if (align & TA_RIGHT) {
        along = -width;
    }
    double down = 0;
    if ((align & TA_BASELINE) == TA_BASELINE) {
        down = 0;
    } else if (align & TA_BOTTOM) {
        down = -tm.tmDescent;
    } else {
        down = tm.tmAscent;
    }
    Point2 p = At(reference, font, along, down);
    if (!font.turned()) {
        // Upright text starts on a whole pixel, as a centred line of odd width does on the phone.
        p.x = std::floor(p.x);
        p.y = std::floor(p.y);
    }
    return p;
}

Point2 TurnAbout(const FontInstance& font, Point2 pivot, Point2 frameOffset) {
    return At(pivot, font, frameOffset.x, frameOffset.y);
}

void PaintLine(gdi::DcAccess& dc, const FontInstance& font, Point2 start, const PlacedGlyph* glyphs,
               size_t count, int width, const PaintStyle& style) {
    const TEXTMETRICW& tm = font.metrics();
    if (style.opaque) {
        FillBand(dc, font, start, 0, width, -tm.tmAscent, tm.tmDescent, style.background, style.clip);
    }
    if (style.glyphs) {
        Point2 a = Along(font), d = Down(font);
        for (size_t i = 0; i < count; ++i) {
            const Glyph& g = *glyphs[i].glyph;
            if (!g.coverage) continue;
            double px = start.x + a.x * glyphs[i].x + d.x * glyphs[i].y;
            double py = start.y + a.y * glyphs[i].x + d.y * glyphs[i].y;
            int x = static_cast<int>(std::lround(px)) + g.left;
            int y = static_cast<int>(std::lround(py)) + g.top;
            Blend(dc, x, y, g.coverage, g.width, g.width, g.height, style.text, style.clip);
        }
    }
    int ulTop = font.underlinePosition();
    int ulBottom = ulTop + font.underlineThickness();
    if (style.underline) FillBand(dc, font, start, 0, width, ulTop, ulBottom, style.text, style.clip);
    if (style.markFrom >= 0 && style.markTo > style.markFrom) {
        FillBand(dc, font, start, style.markFrom, style.markTo, ulTop, ulBottom, style.text, style.clip);
    }
    if (style.strikeOut) {
        int top = -font.strikeoutPosition();
        FillBand(dc, font, start, 0, width, top, top + font.strikeoutThickness(), style.text, style.clip);
    }
}

}  // namespace hs::text
