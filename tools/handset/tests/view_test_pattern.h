// The picture the view test window paints: every client pixel has its own 5-6-5 colour, so that a
// shift, a flip, a wrong stride or a lost bit shows.
#pragma once

#include <cstdint>

namespace view_test {

inline uint16_t PatternPixel(int x, int y) {
    uint32_t r = uint32_t(x * 3 + y) & 31, g = uint32_t(x + y * 2) & 63, b = uint32_t(x ^ y) & 31;
    return uint16_t(r << 11 | g << 5 | b);
}

// 0xRRGGBB with each channel widened by bit replication.
inline uint32_t Rgb888(uint16_t p) {
    uint32_t r = p >> 11, g = (p >> 5) & 0x3F, b = p & 0x1F;
    return ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((b << 3) | (b >> 2));
}

}  // namespace view_test
