/*
 * Fills, fades, darkens and masks rectangles of 16-bit pixels. Each public operation first checks
 * its pointers and areas, so that a refusal comes before any write, and then walks the area row by
 * row. The two blends ask once for the vector routines and use them for rows that do not partly
 * overlap; other rows go through the chunked loops here, which apply the same per-pixel formulas.
 * The bitmap form only unpacks its records and forwards to the plain fade.
 */
#include "base/pixels565.h"

#include <algorithm>
#include <cstring>

#include "base/pixel_rows.h"

namespace {

// Pixels a step of the row loops: a fixed count lets the vectoriser replace the whole inner loop.
constexpr int kChunk = 16;

// An area of width x height at (x, y) lies inside a buffer of stride x rows; 64-bit sums so that
// no sum wraps.
bool AreaFits(int stride, int rows, int x, int y, int width, int height) {
    // Negative values are refused first, so the sums below need only an upper limit. An empty area
    // passes, even at the far edge: x = stride with width 0 fits.
    if (x < 0 || y < 0 || width < 0 || height < 0 || stride < 0 || rows < 0) return false;
    return int64_t{x} + width <= stride && int64_t{y} + height <= rows;
}

inline uint16_t* RowAt(WORD* buffer, int stride, int x, int y) {
    // The product is taken as ptrdiff_t because y x stride can exceed an int in a large buffer.
    return reinterpret_cast<uint16_t*>(buffer) + static_cast<ptrdiff_t>(y) * stride + x;
}
inline const uint16_t* RowAt(const WORD* buffer, int stride, int x, int y) {
    return reinterpret_cast<const uint16_t*>(buffer) + static_cast<ptrdiff_t>(y) * stride + x;
}

// The portable rows, and the rows of an area whose source partly overlaps its destination. Each
// step reads its pixels into locals before writing: the vectoriser then needs no alias check
// between the rows (which may lie in one buffer), and the results of overlapping rows stay those
// of these steps.
void BlendRow(uint16_t* d, const uint16_t* s, int n, uint32_t alpha) {
    int i = 0;
    for (; i + kChunk <= n; i += kChunk) {
        // The step size is part of the result when rows overlap. If s is d - 1, s[1] to s[15] are
        // read before d[0] to d[14] change, but s[16] is d[15] as this step has already blended
        // it.
        uint16_t sv[kChunk], dv[kChunk];
        std::memcpy(sv, s + i, sizeof sv);
        std::memcpy(dv, d + i, sizeof dv);
        for (int k = 0; k < kChunk; ++k) dv[k] = pixel_rows::Fade(sv[k], dv[k], alpha);
        std::memcpy(d + i, dv, sizeof dv);
    }
    for (; i < n; ++i) d[i] = pixel_rows::Fade(s[i], d[i], alpha);
}

void MaskedRow(uint16_t* d, const uint16_t* s, const uint16_t* m, int n) {
    int i = 0;
    for (; i + kChunk <= n; i += kChunk) {
        uint16_t sv[kChunk], dv[kChunk], mv[kChunk];
        std::memcpy(sv, s + i, sizeof sv);
        std::memcpy(dv, d + i, sizeof dv);
        std::memcpy(mv, m + i, sizeof mv);
        // A full green mask field of 63 weighs 252, so a source field of 31 over 0 gives 31 x 252
        // >> 8 = 30, not 31.
        for (int k = 0; k < kChunk; ++k) dv[k] = pixel_rows::Masked(sv[k], dv[k], mv[k]);
        std::memcpy(d + i, dv, sizeof dv);
    }
    for (; i < n; ++i) d[i] = pixel_rows::Masked(s[i], d[i], m[i]);
}

// Shifting the whole word right by n moves every field down; the mask clears what slid into the
// field below.
void DarkenRow(uint16_t* p, int n, int steps) {
    // For one step the three parts are 0x7800, 0x03E0 and 0x000F, so keep is 0x7BEF. White,
    // 0xFFFF, shifts to 0x7FFF and is masked to 0x7BEF: red 15, green 31, blue 15.
    uint16_t keep = static_cast<uint16_t>(((0xF800u >> steps) & 0xF800u) | ((0x07E0u >> steps) & 0x07E0u) |
                                          (0x001Fu >> steps));
    int i = 0;
    for (; i + kChunk <= n; i += kChunk) {
        for (int k = 0; k < kChunk; ++k) p[i + k] = static_cast<uint16_t>((p[i + k] >> steps) & keep);
    }
    for (; i < n; ++i) p[i] = static_cast<uint16_t>((p[i] >> steps) & keep);
}

}  // namespace

int Fill565Rect(WORD* buffer, int stride, int height, int x, int y, int width, int areaHeight,
                COLORREF colour) {
    if (buffer == nullptr || !AreaFits(stride, height, x, y, width, areaHeight)) return 0;
    // Needed before the fill: the first row is written outside the row loop, so a height of 0
    // would still paint one row.
    if (width == 0 || areaHeight == 0) return 1;
    uint16_t word = PackRgb565(colour);
    uint16_t* first = RowAt(buffer, stride, x, y);
    size_t rowBytes = static_cast<size_t>(width) * 2;
    // When both bytes of the word are equal, as in black 0x0000 or white 0xFFFF, memset can write
    // the pixels bytewise.
    if ((word >> 8) == (word & 0xFF)) {
        // A width equal to the stride passes the area check only with x = 0, so the rows lie end
        // to end and one call covers them.
        if (width == stride) {
            std::memset(first, word & 0xFF, rowBytes * static_cast<size_t>(areaHeight));
        } else {
            for (int row = 0; row < areaHeight; ++row)
                std::memset(first + ptrdiff_t{row} * stride, word & 0xFF, rowBytes);
        }
        return 1;
    }
    // Other colours are written pixel by pixel once, and that row is the pattern for the rest. The
    // copies cannot overlap, since the width is at most the stride.
    std::fill_n(first, width, word);
    for (int row = 1; row < areaHeight; ++row) std::memcpy(first + ptrdiff_t{row} * stride, first, rowBytes);
    return 1;
}

int Blend565Rect(WORD* destination, int destinationStride, int destinationHeight, int x, int y, int width,
                 int height, const WORD* source, int sourceStride, int sourceHeight, int sourceX, int sourceY,
                 int alpha) {
    if (destination == nullptr || source == nullptr) return 0;
    if (!AreaFits(destinationStride, destinationHeight, x, y, width, height) ||
        !AreaFits(sourceStride, sourceHeight, sourceX, sourceY, width, height)) {
        return 0;
    }
    alpha = std::clamp(alpha, 0, 255);
    // Alpha 0 must not reach the formula, which would darken the destination: a field of 31 would
    // become 31 x 255 >> 8 = 30.
    if (alpha == 0 || width == 0) return 1;
    const size_t rowBytes = static_cast<size_t>(width) * 2;
    // Read once per call, so a change of width meanwhile does not switch routines in the middle of
    // the area.
    const pixel_rows::VectorRows* vector = pixel_rows::Vector();
    for (int row = 0; row < height; ++row) {
        uint16_t* d = RowAt(destination, destinationStride, x, y + row);
        const uint16_t* s = RowAt(source, sourceStride, sourceX, sourceY + row);
        if (alpha == 255) {
            // At 255 the formula would likewise lose a level, so the row is copied exactly.
            // memmove allows the two rows to overlap.
            std::memmove(d, s, rowBytes);
        } else if (vector != nullptr && pixel_rows::NoPartialOverlap(d, s, rowBytes)) {
            // The source row is either the destination row itself or fully apart from it here, and
            // alpha is 1 to 254, as the routine requires.
            vector->fade(d, s, width, static_cast<uint32_t>(alpha));
        } else {
            BlendRow(d, s, width, static_cast<uint32_t>(alpha));
        }
    }
    return 1;
}

int Darken565Rect(WORD* buffer, int stride, int height, int x, int y, int width, int areaHeight, int n) {
    if (buffer == nullptr || !AreaFits(stride, height, x, y, width, areaHeight)) return 0;
    if (n <= 0) return 1;
    // Five halvings already clear the 5-bit red and blue and leave green at 0 or 1.
    int steps = std::min(n, 5);
    for (int row = 0; row < areaHeight; ++row) DarkenRow(RowAt(buffer, stride, x, y + row), width, steps);
    return 1;
}

int BlendMasked565(WORD* destination, int destinationStride, int destinationHeight, int x, int y, int width,
                   int height, const WORD* source, int sourceStride, int sourceHeight, int sourceX,
                   int sourceY, const WORD* mask, int maskX, int maskY, int maskStride, int maskHeight) {
    if (destination == nullptr || source == nullptr || mask == nullptr) return 0;
    if (!AreaFits(destinationStride, destinationHeight, x, y, width, height) ||
        !AreaFits(sourceStride, sourceHeight, sourceX, sourceY, width, height) ||
        !AreaFits(maskStride, maskHeight, maskX, maskY, width, height)) {
        return 0;
    }
    const size_t rowBytes = static_cast<size_t>(width) * 2;
    const pixel_rows::VectorRows* vector = pixel_rows::Vector();
    for (int row = 0; row < height; ++row) {
        uint16_t* d = RowAt(destination, destinationStride, x, y + row);
        const uint16_t* s = RowAt(source, sourceStride, sourceX, sourceY + row);
        const uint16_t* m = RowAt(mask, maskStride, maskX, maskY + row);
        // Both inputs are tested against the destination, the only row written. Source and mask
        // may overlap each other freely, as they are only read.
        if (vector != nullptr && pixel_rows::NoPartialOverlap(d, s, rowBytes) &&
            pixel_rows::NoPartialOverlap(d, m, rowBytes)) {
            vector->masked(d, s, m, width);
        } else {
            MaskedRow(d, s, m, width);
        }
    }
    return 1;
}

int BlendBitmap(const BITMAP* destination, int x, int y, int width, int height, const BITMAP* source,
                int sourceX, int sourceY, int alpha) {
    if (destination == nullptr || source == nullptr) return 0;
    // Only 16-bit records: another depth read as 5-6-5 words would be garbage.
    if (destination->bmBitsPixel != 16 || source->bmBitsPixel != 16) return 0;
    // A null bits pointer is refused by the callee. The column limit comes from the row's byte
    // length, so it includes any padding at the row's end.
    return Blend565Rect(static_cast<WORD*>(destination->bmBits), destination->bmWidthBytes / 2,
                        destination->bmHeight, x, y, width, height, static_cast<const WORD*>(source->bmBits),
                        source->bmWidthBytes / 2, source->bmHeight, sourceX, sourceY, alpha);
}
