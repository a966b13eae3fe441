// The blit engine: where pixels come from (a DC, a bitmap, a caller's DIB bits), how a
// destination rectangle maps onto a source rectangle (nearest pixel, mirroring), and the row
// readers that turn source and brush pixels into destination pixels. Each operation picks its row
// routine once per call; the walk below hands it whole runs of pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "bitmap.h"
#include "device_context.h"
#include "pixels.h"
#include "rect_set.h"

// Only this module calls these: bound inside the library, without the PLT.
#pragma GCC visibility push(hidden)
namespace hs::gdi {

// ---------------------------------------------------------------------------------------------
// Sources

struct BltSource {
    Surface surface;
    POINT origin{0, 0};           // the source's logical (0, 0) on its surface
    COLORREF bkColor = 0xFFFFFF;  // the source DC's: colour to monochrome keeps this colour as 1
    bool monoUsesDcColors = false;
    std::shared_ptr<Bitmap> keep;  // keeps the pixels alive while the blit runs
};

// The DC's selected bitmap or the screen, taken (under the source DC's lock) before the destination
// is locked, so that two blits between the same two DCs in opposite directions never wait on each
// other. False (ERROR_INVALID_HANDLE) for a bad handle.
bool SourceOfDc(HDC hdc, BltSource* source);
// The same from a DC the caller holds locked for the whole blit (nothing to keep).
inline void SourceOfLockedDc(DeviceContext& dc, BltSource* source) {
    dc.Refresh();
    source->surface = dc.surface();
    source->origin = dc.origin();
    source->bkColor = dc.state.bkColor;
    source->monoUsesDcColors = dc.bitmap()->monoUsesDcColors();
}
bool SourceOfBitmap(HBITMAP bitmap, BltSource* source);

// The pixel format a BITMAPINFO describes; false for what the layer does not draw.
struct DibFormat {
    PixelFormat format = PixelFormat::Rgb565;
    int width = 0;
    int height = 0;  // rows, always positive
    bool bottomUp = true;
    size_t pitch = 0;
    size_t bytes = 0;
    COLORREF palette[2] = {0, 0xFFFFFF};
    DWORD masks[3] = {0, 0, 0};
};
// Accepts 1 bit (two palette colours), 16 bits BI_RGB (5-5-5) or BI_BITFIELDS 5-6-5 / 5-5-5, 24
// bits BI_RGB, 32 bits BI_RGB or BI_BITFIELDS 8-8-8. ERROR_INVALID_PARAMETER otherwise.
bool ParseDibHeader(const BITMAPINFO* info, UINT usage, DibFormat* format);

// ---------------------------------------------------------------------------------------------
// Geometry

// A destination rectangle and the source rectangle it shows, in surface coordinates; negative
// sides mirror (a side of -w covers the w pixels before the coordinate).
struct BltGeometry {
    int dx = 0, dy = 0, dw = 0, dh = 0;
    int sx = 0, sy = 0, sw = 0, sh = 0;
};
// Coordinates and sides of the platform's range (27 bits), so that no sum of them overflows;
// false (ERROR_INVALID_PARAMETER) otherwise.
bool InsaneGeometry();  // sets the error, answers false
inline bool SaneGeometry(const BltGeometry& g) {
    // v <= -2^27 or v >= 2^27, in one comparison
    auto outside = [](int v) { return unsigned(v) + ((1u << 27) - 1) >= (1u << 28) - 1; };
    if (outside(g.dx) | outside(g.dy) | outside(g.dw) | outside(g.dh) | outside(g.sx) | outside(g.sy) |
        outside(g.sw) | outside(g.sh)) {
        return InsaneGeometry();
    }
    return true;
}

// Nearest-pixel mapping: destination pixel i of n samples source pixel
// floor((2i + 1) * m / (2n)) of m, the source pixel under its centre.
inline int MapAxis(int i, int n, int m, bool mirror) {
    int s = int(((int64_t(i) * 2 + 1) * m) / (2 * int64_t(n)));
    return mirror ? m - 1 - s : s;
}

// A run of destination pixels and the source pixels that land on them, 1 : 1.
struct Run {
    uint8_t* dstRow;
    int dstX;
    const uint8_t* srcRow;
    int srcX;
    int count;
    int dstY;
};

// Walks the runs of a blit: destination pixels inside the clip whose source pixel lies inside
// the source surface. Stretched or mirrored rows are gathered into a scratch row first; a
// source that overlaps the destination on the same surface is copied aside first. Answers the
// destination area touched (surface coordinates) through *touched.
class BltWalker {
public:
    BltWalker(const Surface& dst, const std::vector<RECT>& clip, const Surface* src, BltGeometry g);
    bool empty() const { return empty_; }
    RECT touched() const { return touched_; }
    // The destination rectangle after normalising (surface coordinates).
    RECT destination() const { return dstRect_; }

    template <class Fn>
    void ForEachRun(Fn&& fn);
    // For operations that do not depend on the position: when the area is whole rows of surfaces
    // whose rows follow one another without gaps, calls fn once with all of it as one run.
    template <class Fn>
    bool AsOneRun(Fn&& fn);

private:
    const Surface& dst_;
    const std::vector<RECT>& clip_;
    Surface src_{};
    bool hasSource_ = false;
    bool empty_ = true;
    bool scaled_ = false;
    bool mirrorX_ = false, mirrorY_ = false;
    BltGeometry g_{};
    RECT dstRect_{};   // the destination rectangle
    RECT valid_{};     // the part of it whose source pixels exist
    int mapLeft_ = 0;  // the destination column of ScratchMap()[0] when stretching
    RECT touched_{};
};

// Asks for the cache lines of a row (those of its first 512 bytes; beyond that the hardware's own
// stream prefetch has caught on).
inline void Prefetch(const uint8_t* p, int bytes, bool forWriting) {
    if (bytes <= 0) return;
    if (bytes > 512) bytes = 512;
    const auto first = reinterpret_cast<uintptr_t>(p) & ~uintptr_t(63);
    const uintptr_t last = reinterpret_cast<uintptr_t>(p) + uintptr_t(bytes - 1);
    for (uintptr_t line = first; line <= last; line += 64) {
        if (forWriting) {
#if defined(__x86_64__)
            // PREFETCHW (a hint the processors without it skip): the line comes ready to be written.
            asm volatile("prefetchw %0" : : "m"(*reinterpret_cast<const char*>(line)));
#else
            __builtin_prefetch(reinterpret_cast<const void*>(line), 1);
#endif
        } else {
            __builtin_prefetch(reinterpret_cast<const void*>(line), 0);
        }
    }
}

// Scratch memory of the calling thread, reused from call to call.
std::vector<int>& ScratchMap();
std::vector<uint8_t>& ScratchRow();
std::vector<uint8_t>& ScratchCopy();

// The rows of `r` of a 1 : 1 blit whose source pixel of (x, y) is (x + ox, y + oy), each as a run.
// Rows a pitch apart are where the hardware does not look ahead: the rows a few kilobytes ahead
// are asked for. A small rectangle asks for the source of all its rows at once, and nothing of
// the destination or of its first row: those the processor asks for itself as soon, and the
// hints cost more than they win (measured on small random rectangles).
// The rectangle comes as four numbers: a RECT by value is built in a vector register and read
// back in halves, which stalls a small blit.
template <class Fn>
void EachRow(const Surface& dst, const Surface& src, int left, int top, int right, int bottom, int ox, int oy,
             Fn& fn) {
    int n = right - left;
    if (n <= 0) return;
    int dstBytes = BytesPerPixel(dst.format), srcBytes = BytesPerPixel(src.format);
    int rowBytes = n * (srcBytes + dstBytes);
    if (rowBytes <= 128) {
        // A row of at most 128 bytes lies in at most two lines: its first byte and its last.
        const int last = n * srcBytes - 1;
        for (int y = top + 1; y < bottom; ++y) {
            const uint8_t* row = src.Row(y + oy) + ptrdiff_t(left + ox) * srcBytes;
            __builtin_prefetch(row, 0);
            __builtin_prefetch(row + last, 0);
        }
        for (int y = top; y < bottom; ++y) fn(Run{dst.Row(y), left, src.Row(y + oy), left + ox, n, y});
        return;
    }
    const int ahead = rowBytes >= 2048 ? 1 : 2048 / rowBytes;
    auto prefetch = [&](int y) {
        Prefetch(src.Row(y + oy) + ptrdiff_t(left + ox) * srcBytes, n * srcBytes, false);
        Prefetch(dst.Row(y) + ptrdiff_t(left) * dstBytes, n * dstBytes, true);
    };
    for (int y = top; y < bottom && y < top + ahead; ++y) prefetch(y);
    for (int y = top; y < bottom; ++y) {
        if (y + ahead < bottom) prefetch(y + ahead);
        fn(Run{dst.Row(y), left, src.Row(y + oy), left + ox, n, y});
    }
}

// The common blit without the walker: 1 : 1 (w and h positive, surface coordinates), through one
// clip rectangle, source and destination on different surfaces. False when the blit is not that
// one; otherwise fn(run) for its rows (whole rows of unbroken surfaces as one run: fn must not
// depend on the position) and the destination area touched in *touched.
template <class Fn>
bool DirectRows(const Surface& dst, const std::vector<RECT>& clip, const Surface& src, int dx, int dy, int w,
                int h, int sx, int sy, RECT* touched, Fn&& fn) {
    if (clip.size() != 1 || src.top == dst.top) return false;
    const int ox = sx - dx, oy = sy - dy;
    const RECT& c = clip[0];
    auto larger = [](int a, int b, int c) { return a > b ? (a > c ? a : c) : (b > c ? b : c); };
    auto smaller = [](int a, int b, int c) { return a < b ? (a < c ? a : c) : (b < c ? b : c); };
    const int left = larger(dx, c.left, -ox), top = larger(dy, c.top, -oy),
              right = smaller(dx + w, c.right, src.width - ox),
              bottom = smaller(dy + h, c.bottom, src.height - oy);
    if (left >= right || top >= bottom) {
        *touched = RECT{};
        return true;
    }
    const int n = right - left, dstBytes = BytesPerPixel(dst.format), srcBytes = BytesPerPixel(src.format);
    if (left == 0 && ox == 0 && n == dst.width && n == src.width && dstBytes != 0 && srcBytes != 0 &&
        dst.pitch == ptrdiff_t(n) * dstBytes && src.pitch == ptrdiff_t(n) * srcBytes) {
        fn(Run{dst.Row(top), 0, src.Row(top + oy), 0, n * (bottom - top), top});
    } else {
        EachRow(dst, src, left, top, right, bottom, ox, oy, fn);
    }
    *touched = RECT{left, top, right, bottom};
    return true;
}

template <class Fn>
void BltWalker::ForEachRun(Fn&& fn) {
    if (empty_) return;
    if (!hasSource_) {
        for (const RECT& c : clip_) {
            RECT r = Intersect(valid_, c);
            for (int y = r.top; y < r.bottom; ++y)
                fn(Run{dst_.Row(y), r.left, nullptr, 0, r.right - r.left, y});
        }
        return;
    }
    if (!scaled_) {
        int ox = g_.sx - g_.dx, oy = g_.sy - g_.dy;
        for (const RECT& c : clip_) {
            const RECT r = Intersect(valid_, c);
            EachRow(dst_, src_, r.left, r.top, r.right, r.bottom, ox, oy, fn);
        }
        return;
    }
    const std::vector<int>& xs = ScratchMap();
    std::vector<uint8_t>& row = ScratchRow();
    int bpp = BytesPerPixel(src_.format);
    for (const RECT& c : clip_) {
        RECT r = Intersect(valid_, c);
        int n = r.right - r.left;
        if (n <= 0) continue;
        size_t need = size_t(n) * size_t(bpp ? bpp : 1) + 8;
        if (row.size() < need) row.resize(need);
        int lastSy = -1;
        for (int y = r.top; y < r.bottom; ++y) {
            int sy = g_.sy + MapAxis(y - g_.dy, g_.dh, g_.sh, mirrorY_);
            if (sy != lastSy) {  // upscaled rows repeat: gather once
                GatherRow(src_.format, src_.Row(sy), xs.data() + (r.left - mapLeft_), n, row.data());
                lastSy = sy;
            }
            fn(Run{dst_.Row(y), r.left, row.data(), 0, n, y});
        }
    }
}

template <class Fn>
bool BltWalker::AsOneRun(Fn&& fn) {
    if (empty_ || scaled_ || clip_.size() != 1) return false;
    int bpp = BytesPerPixel(dst_.format);
    RECT r = Intersect(valid_, clip_[0]);
    int w = r.right - r.left, rows = r.bottom - r.top;
    auto packed = [w](const Surface& s, int bytes) {
        return bytes != 0 && w == s.width && s.pitch == ptrdiff_t(w) * bytes;
    };
    if (!packed(dst_, bpp)) return false;
    int sx = 0, sy = 0;
    if (hasSource_) {
        sx = r.left + g_.sx - g_.dx;
        sy = r.top + g_.sy - g_.dy;
        if (sx != 0 || !packed(src_, BytesPerPixel(src_.format))) return false;
    }
    fn(Run{dst_.Row(r.top), 0, hasSource_ ? src_.Row(sy) : nullptr, 0, w * rows, r.top});
    return true;
}

// ---------------------------------------------------------------------------------------------
// Readers

// Source pixels as destination pixels: monochrome sources through two colours, monochrome
// destinations by the source DC's background colour, everything else through 8-bit channels.
struct SourceReader {
    PixelFormat from = PixelFormat::Rgb565;
    PixelFormat to = PixelFormat::Rgb565;
    uint32_t mono[2] = {0, 0};  // destination values of source bits 0 and 1
    uint32_t bkArgb = 0xFFFFFF;

    void Convert(const uint32_t* raw, uint32_t* out, int n) const;  // raw: source values
    void Read(const uint8_t* row, int x, int n, uint32_t* out) const {
        LoadNative(from, row, x, n, out);
        Convert(out, out, n);
    }
};
SourceReader MakeSourceReader(const BltSource& src, const DcState& dstState, PixelFormat dstFormat);

// Brush pixels for a destination position: solid, or a pattern tiled from the brush origin.
struct PatternReader {
    bool solid = true;
    uint32_t value = 0;
    const uint32_t* pixels = nullptr;
    int width = 1, height = 1;
    int offsetX = 0, offsetY = 0;  // surface position of the pattern's (0, 0)

    void Read(int x, int y, int n, uint32_t* out) const;
};
// False when the brush draws nothing (NULL_BRUSH). `scratch` holds a monochrome pattern resolved
// in the DC's colours; the pattern is aligned to the DC's brush origin.
bool MakePatternReader(const Brush* brush, const DeviceContext& dc, PixelFormat format,
                       std::vector<uint32_t>& scratch, PatternReader* reader);

// ---------------------------------------------------------------------------------------------
// Operations (logical coordinates in, through the destination's access)

// BitBlt, StretchBlt and PatBlt (source null); the pattern is `brush`, or the DC's when null.
bool RasterBlt(DcAccess& dst, const BltSource* src, const BltGeometry& logical, DWORD rop,
               const Brush* brush = nullptr);
// MaskBlt: per mask bit the foreground (1) or background (0) raster operation.
bool MaskedBlt(DcAccess& dst, const BltSource* src, BltGeometry logical, const Bitmap& mask, int maskX,
               int maskY, DWORD rop4);
// TransparentImage: every source pixel except those of the key colour.
bool KeyedBlt(DcAccess& dst, const BltSource& src, BltGeometry logical, COLORREF key);
// n pixels of one value from x on.
void FillRun(PixelFormat format, uint8_t* row, int x, int n, uint32_t value);
// A rectangle of one destination value (surface coordinates, clipped), for fills.
void FillSurfaceRect(DcAccess& dst, const RECT& surfaceRect, uint32_t value);
// A binary raster operation of the pen or brush colour over a surface rectangle (SetROP2).
void Rop2SurfaceRect(DcAccess& dst, const RECT& surfaceRect, int rop2, uint32_t value);

// ROP3 helpers: whether the operation reads the source, the pattern, the destination.
inline bool RopUsesSource(uint8_t rop) {
    return ((rop >> 2) ^ rop) & 0x33;
}
inline bool RopUsesPattern(uint8_t rop) {
    return ((rop >> 4) ^ rop) & 0x0F;
}
inline bool RopUsesDest(uint8_t rop) {
    return ((rop >> 1) ^ rop) & 0x55;
}
void ApplyRop(uint8_t rop, const uint32_t* p, const uint32_t* s, uint32_t* d, int n, uint32_t mask);

}  // namespace hs::gdi
#pragma GCC visibility pop
