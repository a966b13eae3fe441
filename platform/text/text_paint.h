// Paints laid-out text through a device context: the opaque box, the glyphs, underline and
// strike-out, along a baseline of any direction, clipped to an optional rectangle as well as to
// the DC's own clip. Everything goes through DcAccess, so window DCs and the screen's damage
// come out right.
#pragma once

#include <cstddef>

#include "font_instance.h"
#include "handset/host/gdi.h"

namespace hs::text {

// A glyph and its pen position from the start of its line: x along the baseline, y across it
// (down from the baseline).
struct PlacedGlyph {
    const Glyph* glyph = nullptr;
    int x = 0;
    int y = 0;
};

struct PaintStyle {
    COLORREF text = 0;
    bool opaque = false;  // fill the text's box with `background` first
    COLORREF background = 0xFFFFFF;
    const RECT* clip = nullptr;  // logical; null: the DC's clip only
    bool glyphs = true;          // false draws only the lines (DrawText's DT_PREFIXONLY)
    bool underline = false;
    bool strikeOut = false;
    int markFrom = -1;  // an underlined stretch along the baseline (a DrawText '&' prefix)
    int markTo = -1;
};

struct Point2 {
    double x = 0;
    double y = 0;
};

// Where the baseline of a line `width` pixels long starts, for a reference point and the
// TA_* alignment (the reference point is the top-left corner of the box for TA_LEFT | TA_TOP).
Point2 BaselineStart(const FontInstance& font, Point2 reference, UINT align, int width);
// The reference point that puts a line's box (TA_LEFT | TA_TOP) where `frame` says in the
// font's own upright frame, turned by the font's escapement about `pivot`.
Point2 TurnAbout(const FontInstance& font, Point2 pivot, Point2 frameOffset);

void PaintLine(gdi::DcAccess& dc, const FontInstance& font, Point2 baselineStart, const PlacedGlyph* glyphs,
               size_t count, int width, const PaintStyle& style);

// Glyphs are blended through one mask per line (line_mask.h); tests switch that off to compare with
// blending glyph by glyph, which must give the same pixels.
void SetLineMasks(bool on);

}  // namespace hs::text
