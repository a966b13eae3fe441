// A picture file made by a test: a 24-bit BMP whose left half is red and right half blue, where
// a scaled or cropped copy shows at once which part of the picture it kept.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace hs::testing {

// pixels false: the headers alone, a file that claims the size and holds nothing.
inline std::vector<uint8_t> SplitBmp(int width, int height, bool pixels = true) {
    const int stride = (width * 3 + 3) & ~3;
    const uint64_t data = pixels ? uint64_t(stride) * uint64_t(height) : 0;
    std::vector<uint8_t> file(54 + data, 0);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&file[at], &v, 4); };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, uint32_t(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));
    file[26] = 1;
    file[28] = 24;
    for (int y = 0; pixels && y < height; ++y)
        for (int x = 0; x < width; ++x)
            file[54 + size_t(y) * stride + size_t(x) * 3 + (x < width / 2 ? 2 : 0)] = 255;
    return file;
}

}  // namespace hs::testing
