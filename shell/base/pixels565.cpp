#include "base/pixels565.h"

#include <algorithm>
#include <cstring>

namespace {

// Pixels a step of the row loops: a fixed count lets the vectoriser replace the whole inner loop.
constexpr int kChunk = 16;

// An area of width x height at (x, y) lies inside a buffer of stride x rows; 64-bit sums so that
// no sum wraps.
bool AreaFits(int stride, int rows, int x, int y, int width, int height) {
    if (x < 0 || y < 0 || width < 0 || height < 0 || stride < 0 || rows < 0) return false;
    return int64_t{x} + width <= stride && int64_t{y} + height <= rows;
}

inline uint16_t* RowAt(WORD* buffer, int stride, int x, int y) {
    return reinterpret_cast<uint16_t*>(buffer) + static_cast<ptrdiff_t>(y) * stride + x;
}
inline const uint16_t* RowAt(const WORD* buffer, int stride, int x, int y) {
    return reinterpret_cast<const uint16_t*>(buffer) + static_cast<ptrdiff_t>(y) * stride + x;
}

// One pixel of the 16-bit blend on the field values: (s x a + d x (255 - a)) >> 8 per channel.
// Each product sum stays below 2^14, so the vectoriser can work in 16-bit lanes.
inline uint16_t BlendPixel(uint32_t s, uint32_t d, uint32_t a, uint32_t inverse) {
    uint32_t r = ((s >> 11) * a + (d >> 11) * inverse) >> 8;
    uint32_t g = (((s >> 5) & 0x3F) * a + ((d >> 5) & 0x3F) * inverse) >> 8;
    uint32_t b = ((s & 0x1F) * a + (d & 0x1F) * inverse) >> 8;
    return static_cast<uint16_t>((r << 11) | (g << 5) | b);
}

// Each step reads its pixels into locals before writing: the vectoriser then needs no alias
// check between the rows (which may lie in one buffer).
void BlendRow(uint16_t* d, const uint16_t* s, int n, uint32_t alpha) {
    uint32_t inverse = 255 - alpha;
    int i = 0;
    for (; i + kChunk <= n; i += kChunk) {
        uint16_t sv[kChunk], dv[kChunk];
        std::memcpy(sv, s + i, sizeof sv);
        std::memcpy(dv, d + i, sizeof dv);
        for (int k = 0; k < kChunk; ++k) dv[k] = BlendPixel(sv[k], dv[k], alpha, inverse);
        std::memcpy(d + i, dv, sizeof dv);
    }
    for (; i < n; ++i) d[i] = BlendPixel(s[i], d[i], alpha, inverse);
}

inline uint16_t MaskedPixel(uint32_t s, uint32_t d, uint32_t m) {
    uint32_t a = (m & 0x07E0) >> 3;
    uint16_t blended = BlendPixel(s, d, a, 255 - a);
    return a == 0 ? static_cast<uint16_t>(d) : blended;
}

void MaskedRow(uint16_t* d, const uint16_t* s, const uint16_t* m, int n) {
    int i = 0;
    for (; i + kChunk <= n; i += kChunk) {
        uint16_t sv[kChunk], dv[kChunk], mv[kChunk];
        std::memcpy(sv, s + i, sizeof sv);
        std::memcpy(dv, d + i, sizeof dv);
        std::memcpy(mv, m + i, sizeof mv);
        for (int k = 0; k < kChunk; ++k) dv[k] = MaskedPixel(sv[k], dv[k], mv[k]);
        std::memcpy(d + i, dv, sizeof dv);
    }
    for (; i < n; ++i) d[i] = MaskedPixel(s[i], d[i], m[i]);
}

// Shifting the whole word right by n moves every field down; the mask clears what slid into the
// field below.
void DarkenRow(uint16_t* p, int n, int steps) {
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
    if (width == 0 || areaHeight == 0) return 1;
    uint16_t word = PackRgb565(colour);
    uint16_t* first = RowAt(buffer, stride, x, y);
    size_t rowBytes = static_cast<size_t>(width) * 2;
    if ((word >> 8) == (word & 0xFF)) {
        if (width == stride) {
            std::memset(first, word & 0xFF, rowBytes * static_cast<size_t>(areaHeight));
        } else {
            for (int row = 0; row < areaHeight; ++row)
                std::memset(first + ptrdiff_t{row} * stride, word & 0xFF, rowBytes);
        }
        return 1;
    }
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
    if (alpha == 0 || width == 0) return 1;
    for (int row = 0; row < height; ++row) {
        uint16_t* d = RowAt(destination, destinationStride, x, y + row);
        const uint16_t* s = RowAt(source, sourceStride, sourceX, sourceY + row);
        if (alpha == 255) {
            std::memmove(d, s, static_cast<size_t>(width) * 2);
        } else {
            BlendRow(d, s, width, static_cast<uint32_t>(alpha));
        }
    }
    return 1;
}

int Darken565Rect(WORD* buffer, int stride, int height, int x, int y, int width, int areaHeight, int n) {
    if (buffer == nullptr || !AreaFits(stride, height, x, y, width, areaHeight)) return 0;
    if (n <= 0) return 1;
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
    for (int row = 0; row < height; ++row) {
        MaskedRow(RowAt(destination, destinationStride, x, y + row),
                  RowAt(source, sourceStride, sourceX, sourceY + row),
                  RowAt(mask, maskStride, maskX, maskY + row), width);
    }
    return 1;
}

int BlendBitmap(const BITMAP* destination, int x, int y, int width, int height, const BITMAP* source,
                int sourceX, int sourceY, int alpha) {
    if (destination == nullptr || source == nullptr) return 0;
    // Only 16-bit records: another depth read as 5-6-5 words would be garbage.
    if (destination->bmBitsPixel != 16 || source->bmBitsPixel != 16) return 0;
    return Blend565Rect(static_cast<WORD*>(destination->bmBits), destination->bmWidthBytes / 2,
                        destination->bmHeight, x, y, width, height, static_cast<const WORD*>(source->bmBits),
                        source->bmWidthBytes / 2, source->bmHeight, sourceX, sourceY, alpha);
}
