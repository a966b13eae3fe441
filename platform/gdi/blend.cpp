/*
 * Blends source pixels or glyph coverage onto a device context's surface. AlphaBlendBlt checks its
 * arguments, moves the rectangles from logical to device coordinates, then tries DirectRows for
 * unscaled blends and leaves the rest to BlendWalked. BlendCoverage does the same job for text,
 * taking one coverage byte per pixel. Both pick a fast row routine once per call and fall back on
 * portable rows when there is none, and both report the touched area as damage once the pixels are
 * written.
 */
#include "blend.h"

#include "fast_paths.h"
#include "handset/errors.h"
#include "raster.h"

namespace hs::gdi {

// The 16-bit and 32-bit formats are blended in place through a typed pointer. dstX counts pixels,
// not bytes, from the start of the row, and src must already be canonical ARGB.
void BlendRowPortable(PixelFormat dstFormat, uint8_t* dstRow, int dstX, const uint32_t* src, int n,
                      uint32_t constAlpha, bool perPixel) {
    switch (dstFormat) {
        case PixelFormat::Rgb565: {
            auto* d = reinterpret_cast<uint16_t*>(dstRow) + dstX;
            for (int i = 0; i < n; ++i)
                d[i] = uint16_t(Pack565(BlendPixel(src[i], Expand565(d[i]), constAlpha, perPixel)));
            return;
        }
        case PixelFormat::Rgb555: {
            auto* d = reinterpret_cast<uint16_t*>(dstRow) + dstX;
            for (int i = 0; i < n; ++i)
                d[i] = uint16_t(Pack555(BlendPixel(src[i], Expand555(d[i]), constAlpha, perPixel)));
            return;
        }
        case PixelFormat::Bgra8888: {
            auto* d = reinterpret_cast<uint32_t*>(dstRow) + dstX;
            for (int i = 0; i < n; ++i) d[i] = BlendPixel(src[i], d[i], constAlpha, perPixel);
            return;
        }
        case PixelFormat::Bgr888:
        case PixelFormat::Mono1: {
            // No integer type matches a 3-byte or 1-bit pixel, so these go through a stack buffer
            // of at most kChunk pixels. The same array holds the native values read, then the
            // blended ones to store. If kChunk were 256, a row of 600 would go as 256, 256 and 88.
            uint32_t d[kChunk];
            for (int done = 0; done < n; done += kChunk) {
                int m = n - done < kChunk ? n - done : kChunk;
                LoadNative(dstFormat, dstRow, dstX + done, m, d);
                for (int i = 0; i < m; ++i) {
                    uint32_t argb = ArgbFromNative(dstFormat, d[i]);
                    d[i] = NativeFromArgb(dstFormat, BlendPixel(src[done + i], argb, constAlpha, perPixel));
                }
                StoreNative(dstFormat, dstRow, dstX + done, m, d);
            }
            return;
        }
    }
}

namespace {

// The blends the direct rows do not take (stretched, clipped to several rectangles, within one
// surface, other formats), apart so that the direct ones set up none of this.
template <class Over, class Constant>
__attribute__((noinline)) void BlendWalked(DcAccess& dst, const BltSource& src, const BltGeometry& g,
                                           uint32_t alpha, bool perPixel, bool over565, bool constant565,
                                           const Over& over, const Constant& constant) {
    DeviceContext& dc = *dst.context();
    const Surface& ds = dc.surface();
    const PixelFormat df = ds.format, sf = src.surface.format;
    // The geometry arrives in device coordinates with both origins added, so it must not be offset
    // again here.
    BltWalker walk(ds, dc.clip(), &src.surface, g);
    if (walk.empty()) return;

    if (over565) {
        // The whole blit is first offered as a single run, and only when AsOneRun returns false do
        // the runs go one at a time.
        if (!walk.AsOneRun(over)) walk.ForEachRun(over);
    } else if (constant565) {
        walk.ForEachRun(constant);
    } else {
        // The ARGB values of source bits 0 and 1. A source that takes DC colours gets the
        // destination's text colour for 0 and its background colour for 1, other sources use their
        // own palette.
        uint32_t mono[2];
        if (src.monoUsesDcColors) {
            mono[0] = ArgbFromColor(dc.state.textColor);
            mono[1] = ArgbFromColor(dc.state.bkColor);
        } else {
            mono[0] = ArgbFromColor(src.surface.palette[0]);
            mono[1] = ArgbFromColor(src.surface.palette[1]);
        }
        // The path for any remaining pair of formats: each chunk is widened to ARGB on the stack,
        // then blended by the portable row, so neither side needs to know the other's format.
        walk.ForEachRun([&, alpha, perPixel](const Run& run) {
            uint32_t buf[kChunk];
            for (int done = 0; done < run.count; done += kChunk) {
                int m = run.count - done < kChunk ? run.count - done : kChunk;
                LoadArgb(sf, run.srcRow, run.srcX + done, m, buf, mono);
                BlendRowPortable(df, run.dstRow, run.dstX + done, buf, m, alpha, perPixel);
            }
        });
    }
    dst.Damage(walk.touched());
}

}  // namespace

// Arguments are checked in full before the early return for empty blends, so a bad blend function
// or source rectangle fails even when nothing would be drawn. A blend with nothing to draw counts
// as success.
bool AlphaBlendBlt(DcAccess& dst, const BltSource& src, const BltGeometry& logical,
                   const BLENDFUNCTION& blend) {
    if (!SaneGeometry(logical)) return false;
    bool perPixel = (blend.AlphaFormat & AC_SRC_ALPHA) != 0;
    PixelFormat sf = src.surface.format;
    const BltGeometry& l = logical;
    // Per-pixel alpha is accepted only from 32-bit sources, the ones whose pixels carry it.
    // Negative extents, which would mean mirroring, are refused.
    if (blend.BlendOp != AC_SRC_OVER || blend.BlendFlags != 0 || (blend.AlphaFormat & ~AC_SRC_ALPHA) != 0 ||
        (perPixel && sf != PixelFormat::Bgra8888) || l.dw < 0 || l.dh < 0 || l.sw < 0 || l.sh < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // The source origin goes in before the bounds test, because the test is against the surface
    // itself. The sums there are 64-bit: sx = 90 with sw = 20 gives 110 and fails on a surface 100
    // wide.
    const int sx = l.sx + src.origin.x, sy = l.sy + src.origin.y;
    // The source rectangle must lie within the source, as the platform's AlphaBlend demands.
    if (sx < 0 || sy < 0 || int64_t(sx) + l.sw > src.surface.width ||
        int64_t(sy) + l.sh > src.surface.height) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    uint32_t alpha = blend.SourceConstantAlpha;
    // With constant alpha 0 every source channel becomes 0 and the destination is multiplied by
    // 255/255, so the pixels would come out unchanged.
    if (alpha == 0 || l.dw == 0 || l.dh == 0 || l.sw == 0 || l.sh == 0) return true;
    DeviceContext& dc = *dst.context();
    const Surface& ds = dc.surface();  // the DC's own, inline
    PixelFormat df = ds.format;
    POINT o = dc.origin();
    const int dx = l.dx + o.x, dy = l.dy + o.y;

    // Null when the formats differ or no fast routine is offered, so the lambda below has to test
    // it.
    fast::OverRow overRow =
        df == PixelFormat::Rgb565 && sf == PixelFormat::Bgra8888 ? fast::Over8888To565Routine() : nullptr;
    // Valid only for a 5-6-5 destination and a 32-bit source, since it casts the rows without
    // looking at the formats. Such source pixels are canonical already and go to the portable row
    // unconverted.
    auto over = [overRow, alpha, perPixel](const Run& run) {
        auto* d = reinterpret_cast<uint16_t*>(run.dstRow) + run.dstX;
        auto* s = reinterpret_cast<const uint32_t*>(run.srcRow) + run.srcX;
        if (overRow) {
            overRow(d, s, run.count, alpha, perPixel);
        } else {
            BlendRowPortable(PixelFormat::Rgb565, run.dstRow, run.dstX, s, run.count, alpha, perPixel);
        }
    };
    // Blends 5-6-5 onto 5-6-5, where constant alpha is the only alpha: a per-pixel request from
    // such a source was refused above. When Const565To565 returns false the run is widened and
    // blended in chunks instead.
    auto constant = [alpha](const Run& run) {
        auto* d = reinterpret_cast<uint16_t*>(run.dstRow) + run.dstX;
        auto* s = reinterpret_cast<const uint16_t*>(run.srcRow) + run.srcX;
        if (fast::Const565To565(d, s, run.count, alpha)) return;
        uint32_t buf[kChunk];
        for (int done = 0; done < run.count; done += kChunk) {
            int m = run.count - done < kChunk ? run.count - done : kChunk;
            LoadArgb(PixelFormat::Rgb565, run.srcRow, run.srcX + done, m, buf, nullptr);
            BlendRowPortable(PixelFormat::Rgb565, run.dstRow, run.dstX + done, buf, m, alpha, false);
        }
    };
    bool over565 = df == PixelFormat::Rgb565 && sf == PixelFormat::Bgra8888;
    // With fast paths off this is false, and such blends take the general conversion path in
    // BlendWalked.
    bool constant565 = df == PixelFormat::Rgb565 && sf == PixelFormat::Rgb565 && fast::Enabled();
    // The blends of most calls, 1 : 1, without the walker.
    if ((over565 || constant565) && l.dw == l.sw && l.dh == l.sh) {
        RECT touched;
        bool done =
            over565 ? DirectRows(ds, dc.clip(), src.surface, dx, dy, l.dw, l.dh, sx, sy, &touched, over)
                    : DirectRows(ds, dc.clip(), src.surface, dx, dy, l.dw, l.dh, sx, sy, &touched, constant);
        // touched is read only after DirectRows reports success. Otherwise the walker below does
        // the blit and reports its own damage.
        if (done) {
            if (!IsEmpty(touched)) dc.AddDamage(touched);
            return true;
        }
    }
    BlendWalked(dst, src, BltGeometry{dx, dy, l.dw, l.dh, sx, sy, l.sw, l.sh}, alpha, perPixel, over565,
                constant565, over, constant);
    return true;
}

// ---------------------------------------------------------------------------------------------
// What the text module draws with

void DcAccess::FillSolid(const RECT& logical, COLORREF color) {
    POINT o = origin();
    FillSurfaceRect(*this, Offset(logical, o.x, o.y), PixelFromColor(surface().format, color));
}

namespace {

// Stands in for the widening and narrowing functions when pixels are 32-bit and need neither, so
// CoverPixels can serve them too.
inline uint32_t Same(uint32_t v) {
    return v;
}

// One row of a coverage blend on pixels of one type: each coverage byte is the constant alpha of
// an opaque colour. 0 leaves the pixel and 255 stores the colour, as the blend would.
template <typename Pixel, uint32_t (*Widen)(uint32_t), uint32_t (*Narrow)(uint32_t)>
void CoverPixels(Pixel* d, const uint8_t* coverage, int n, uint32_t argb) {
    const auto solid = Pixel(Narrow(argb));
    for (int i = 0; i < n; ++i) {
        uint32_t a = coverage[i];
        if (a == 0) continue;
        // Passing false makes the colour's own alpha count as 255, leaving the coverage as the
        // only alpha. White over black at coverage 128 gives MUL(255, 128) + MUL(0, 127) = 128 in
        // each colour channel.
        d[i] = a == 255 ? solid : Pixel(Narrow(BlendPixel(argb, Widen(d[i]), a, false)));
    }
}

// The portable routine, the definition the fast rows are held to.
void CoverRowPortable(PixelFormat format, uint8_t* row, int x, const uint8_t* coverage, int n,
                      uint32_t argb) {
    switch (format) {
        case PixelFormat::Rgb565:
            CoverPixels<uint16_t, Expand565, Pack565>(reinterpret_cast<uint16_t*>(row) + x, coverage, n,
                                                      argb);
            return;
        case PixelFormat::Rgb555:
            CoverPixels<uint16_t, Expand555, Pack555>(reinterpret_cast<uint16_t*>(row) + x, coverage, n,
                                                      argb);
            return;
        case PixelFormat::Bgra8888:
            CoverPixels<uint32_t, Same, Same>(reinterpret_cast<uint32_t*>(row) + x, coverage, n, argb);
            return;
        case PixelFormat::Bgr888:
        case PixelFormat::Mono1:
            break;
    }
    // Only the 24-bit and 1-bit formats get here. Their pixels are read and written singly, with
    // the same shortcuts for coverage 0 and 255 as in CoverPixels.
    uint32_t solid = NativeFromArgb(format, argb);
    for (int i = 0; i < n; ++i) {
        uint32_t a = coverage[i];
        if (a == 0) continue;
        if (a == 255) {
            WritePixel(format, row, x + i, solid);
            continue;
        }
        uint32_t d = ArgbFromNative(format, ReadPixel(format, row, x + i));
        WritePixel(format, row, x + i, NativeFromArgb(format, BlendPixel(argb, d, a, false)));
    }
}

}  // namespace

// x and y are logical, and coverage points at the byte for the area's top left pixel. A null map
// or an empty size draws nothing.
void DcAccess::BlendCoverage(int x, int y, const uint8_t* coverage, ptrdiff_t pitch, int width, int height,
                             COLORREF color) {
    if (!coverage || width <= 0 || height <= 0) return;
    const Surface& s = surface();
    POINT o = origin();
    RECT area{x + o.x, y + o.y, x + o.x + width, y + o.y + height};
    uint32_t argb = ArgbFromColor(color & 0xFFFFFF) | 0xFF000000u;
    // Decided once: glyphs come a few rows at a time.
    fast::Cover565Row cover565 = s.format == PixelFormat::Rgb565 ? fast::Cover565Routine() : nullptr;
    // At most one of the two routines is set, as each belongs to one destination format. With
    // neither set, the rows below use the portable routine.
    fast::Cover8888Row cover8888 = s.format == PixelFormat::Bgra8888 ? fast::Cover8888Routine() : nullptr;
    RECT touched{};
    for (const RECT& c : clip()) {
        RECT r = Intersect(area, c);
        if (IsEmpty(r)) continue;
        int n = r.right - r.left;
        for (int row = r.top; row < r.bottom; ++row) {
            // Skips the coverage that the clip cuts off. If the clip starts 3 pixels into the
            // area, then on the area's third row with a pitch of 16 the offset is 2 * 16 + 3 = 35.
            const uint8_t* cov = coverage + ptrdiff_t(row - area.top) * pitch + (r.left - area.left);
            uint8_t* line = s.Row(row);
            if (cover565) {
                cover565(reinterpret_cast<uint16_t*>(line) + r.left, cov, n, argb);
            } else if (cover8888) {
                cover8888(reinterpret_cast<uint32_t*>(line) + r.left, cov, n, argb);
            } else {
                CoverRowPortable(s.format, line, r.left, cov, n, argb);
            }
        }
        touched = Bounds(touched, r);
    }
    Damage(touched);
}

}  // namespace hs::gdi
