#include "premultiply.h"

#include <bit>
#include <cstring>

namespace qorimage {

namespace {

static_assert(std::endian::native == std::endian::little, "pixels are read as little-endian words");

// x / 255 for each 16-bit lane of products x <= 255 * 255: (x + 1 + (x >> 8)) >> 8 is exact there.
inline uint32_t DivideLanesBy255(uint32_t lanes) {
    uint32_t t = lanes + 0x00010001u + ((lanes >> 8) & 0x00FF00FFu);
    return (t >> 8) & 0x00FF00FFu;
}

}  // namespace

void PremultiplyPixels(uint8_t* pixels, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        uint32_t pixel;
        std::memcpy(&pixel, pixels + 4 * i, 4);  // little-endian: B in bits 0..7, A in 24..31
        uint32_t alpha = pixel >> 24;
        uint32_t blueRed = DivideLanesBy255((pixel & 0x00FF00FFu) * alpha);
        uint32_t green = DivideLanesBy255(((pixel >> 8) & 0x000000FFu) * alpha);
        pixel = (pixel & 0xFF000000u) | blueRed | (green << 8);
        std::memcpy(pixels + 4 * i, &pixel, 4);
    }
}

}  // namespace qorimage
