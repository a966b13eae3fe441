// Painting laid-out text.
#include "text_paint.h"

#include FT_OUTLINE_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "handset/gdi.h"
#include "line_mask.h"

namespace hs::text {

namespace {

// The baseline's direction and the direction from the baseline down to the descent.
Point2 Along(const FontInstance& f) {
    // y grows downwards, so a positive sine makes the text climb: cosine 0 and sine 1 give (0,
    // -1), straight up.
    return {f.cosine(), -f.sine()};
}
Point2 Down(const FontInstance& f) {
    return {f.sine(), f.cosine()};
}

// Maps line coordinates to logical ones: with cosine 0 and sine 1, start (10, 50), along 20 and
// down 5 give (15, 30).
Point2 At(Point2 start, const FontInstance& f, double along, double down) {
    Point2 a = Along(f), d = Down(f);
    return {start.x + a.x * along + d.x * down, start.y + a.y * along + d.y * down};
}

// Rectangles that do not meet give left >= right or top >= bottom, which callers have to test
// before drawing.
RECT Intersect(const RECT& a, const RECT& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// The small addend keeps a whole value that sine and cosine left a hair low, such as 4.9999999999,
// from falling to 4.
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
    // The coverage pointer moves with the cut corner: y 1 with clip top 3 skips two rows of pitch
    // bytes.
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
    // Escapement is in tenths of a degree, so multiples of 900 run along an axis. Rounding every
    // edge the same way lets bands that share an edge meet without a gap.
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
    // The 64-bit product cannot overflow; a band whose box has more than 16777216 pixels is not
    // drawn.
    if (w <= 0 || h <= 0 || int64_t(w) * h > (16 << 20)) return;
    std::vector<uint8_t> coverage(size_t(w) * size_t(h), 0);
    FT_Vector points[4];
    char tags[4];
    // An outline's contour entry is the index of its last point, not a count.
    short contour = 3;
    for (int i = 0; i < 4; ++i) {
        // FreeType's bitmap has its origin at the lower-left corner, y up.
        points[i].x = std::lround((corners[i].x - bx) * 64.0);
        // Coordinates are in 64ths of a pixel, with y flipped within the box: a corner at by
        // becomes h * 64, one at by + h becomes 0.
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
        // The FreeType library object is shared and not made for use by two threads at once; the
        // lock ends before Blend.
        std::lock_guard<std::mutex> lock(FontSystemLock());
        if (FT_Outline_Get_Bitmap(FreeTypeLibrary(), &outline, &bitmap) != 0) return;
    }
    Blend(dc, bx, by, coverage.data(), w, w, h, color, clip);
}

// Where each glyph's coverage goes: its top-left corner in logical pixels.
class GlyphPlacer {
public:
    GlyphPlacer(const FontInstance& font, Point2 start) : a_(Along(font)), d_(Down(font)), start_(start) {
        // Upright text starting on a whole pixel has whole pen positions: nothing to round.
        upright_ = !font.turned() && start.x == std::floor(start.x) && start.y == std::floor(start.y);
        x0_ = static_cast<int>(start.x);
        y0_ = static_cast<int>(start.y);
    }
    POINT operator()(const PlacedGlyph& p) const {
        const Glyph& g = *p.glyph;
        if (upright_) return {x0_ + p.x + g.left, y0_ + p.y + g.top};
        // The pen is rounded first and the glyph's whole-pixel offsets are added after: start
        // (10.5, 40) with cosine 0, sine 1, p.x 7 and p.y 0 puts the pen at (11, 33).
        double px = start_.x + a_.x * p.x + d_.x * p.y;
        double py = start_.y + a_.y * p.x + d_.y * p.y;
        return {static_cast<LONG>(std::lround(px)) + g.left, static_cast<LONG>(std::lround(py)) + g.top};
    }

private:
    Point2 a_, d_, start_;
    bool upright_ = true;
    int x0_ = 0;
    int y0_ = 0;
};

std::atomic<bool> g_lineMasks{true};

// Works in three steps: find the box of the inked glyphs, cut it to both clips, then blend through
// one mask or, if that is refused, glyph by glyph.
void PaintGlyphs(gdi::DcAccess& dc, const FontInstance& font, Point2 start, const PlacedGlyph* glyphs,
                 size_t count, const PaintStyle& style) {
    GlyphPlacer place(font, start);
    // Only what can be drawn: the glyphs' box within both clips.
    RECT box{};
    size_t inked = 0;
    for (size_t i = 0; i < count; ++i) {
        const Glyph& g = *glyphs[i].glyph;
        if (!g.coverage) continue;
        POINT p = place(glyphs[i]);
        RECT r{p.x, p.y, p.x + g.width, p.y + g.height};
        box = inked++ ? RECT{std::min(box.left, r.left), std::min(box.top, r.top),
                             std::max(box.right, r.right), std::max(box.bottom, r.bottom)}
                      : r;
    }
    if (inked == 0) return;
    RECT drawable = dc.clipBounds();
    // The clip bounds are in device coordinates; taking off the origin brings them to the logical
    // ones of box: left 100 with origin 80 becomes 20.
    POINT o = dc.origin();
    box = Intersect(box,
                    {drawable.left - o.x, drawable.top - o.y, drawable.right - o.x, drawable.bottom - o.y});
    if (style.clip) box = Intersect(box, *style.clip);
    if (box.left >= box.right || box.top >= box.bottom) return;

    // Each thread keeps its own mask between calls, so painting threads share no mask and need no
    // lock for it.
    thread_local LineMask mask;
    if (inked > 1 && g_lineMasks.load(std::memory_order_relaxed) && mask.Begin(box)) {
        bool fits = true;
        for (size_t i = 0; i < count && fits; ++i) {
            POINT p = place(glyphs[i]);
            fits = mask.Add(*glyphs[i].glyph, p.x, p.y);
        }
        // Begin and Add are not given dc, so when a glyph does not fit nothing has been drawn yet,
        // and the loop below can start from the first glyph.
        if (fits) {
            mask.BlendInto(dc, style.text);
            return;
        }
    }
    // Glyph by glyph, the order the mask's layers stand for.
    for (size_t i = 0; i < count; ++i) {
        const Glyph& g = *glyphs[i].glyph;
        if (!g.coverage) continue;
        POINT p = place(glyphs[i]);
        Blend(dc, p.x, p.y, g.coverage, g.pitch, g.width, g.height, style.text, &box);
    }
}

}  // namespace

void SetLineMasks(bool on) {
    g_lineMasks.store(on, std::memory_order_relaxed);
}

Point2 BaselineStart(const FontInstance& font, Point2 reference, UINT align, int width) {
    const TEXTMETRICW& tm = font.metrics();
    double along = 0;
    // TA_CENTER contains TA_RIGHT's bit and TA_BASELINE contains TA_BOTTOM's, so the wider values
    // must be compared whole and tested first. A width of 25 centred on x 100 starts at 87.5,
    // floored to 87 for upright text.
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

// The order matters: the opaque band must come first or it would cover the glyphs. The lines are
// drawn even when style.glyphs is false.
void PaintLine(gdi::DcAccess& dc, const FontInstance& font, Point2 start, const PlacedGlyph* glyphs,
               size_t count, int width, const PaintStyle& style) {
    const TEXTMETRICW& tm = font.metrics();
    if (style.opaque) {
        FillBand(dc, font, start, 0, width, -tm.tmAscent, tm.tmDescent, style.background, style.clip);
    }
    if (style.glyphs) PaintGlyphs(dc, font, start, glyphs, count, style);
    int ulTop = font.underlinePosition();
    int ulBottom = ulTop + font.underlineThickness();
    if (style.underline) FillBand(dc, font, start, 0, width, ulTop, ulBottom, style.text, style.clip);
    if (style.markFrom >= 0 && style.markTo > style.markFrom) {
        FillBand(dc, font, start, style.markFrom, style.markTo, ulTop, ulBottom, style.text, style.clip);
    }
    if (style.strikeOut) {
        // The strike-out position counts upwards from the baseline and the underline position
        // downwards, hence the sign.
        int top = -font.strikeoutPosition();
        FillBand(dc, font, start, 0, width, top, top + font.strikeoutThickness(), style.text, style.clip);
    }
}

}  // namespace hs::text
