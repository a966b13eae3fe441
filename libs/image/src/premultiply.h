// Premultiplied alpha: every colour value c of a pixel with alpha a becomes c * a / 255, the
// remainder dropped. The table is the definition; the row routine computes the same values
// without lookups, four pixels at a time where the processor allows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qorimage {

// Entry [a + 256 * c] = (c * a) / 255 for alpha a and colour value c.
inline constexpr std::array<uint8_t, 256 * 256> kPremultiplyTable = [] {
    std::array<uint8_t, 256 * 256> table{};
    for (unsigned c = 0; c < 256; ++c) {
        for (unsigned a = 0; a < 256; ++a) table[a + 256 * c] = static_cast<uint8_t>(c * a / 255);
    }
    return table;
}();

// Pixels of bytes B, G, R, A: B, G and R become table[A + 256 * value]; A stays.
void PremultiplyPixels(uint8_t* pixels, size_t count);

// The same on the path of processors without AVX2 (SSE2 where there is x86-64).
void PremultiplyPixelsWithoutAvx2(uint8_t* pixels, size_t count);

}  // namespace qorimage
