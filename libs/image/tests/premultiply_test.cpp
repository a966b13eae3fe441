// Premultiplication: the table's rule, and the row routine held against the table for every
// alpha and colour value.
#include <gtest/gtest.h>

#include <vector>

#include "premultiply.h"

namespace {

using qorimage::kPremultiplyTable;

TEST(Premultiply, TheTableDividesTheProductBy255AndDropsTheRemainder) {
    struct Case {
        unsigned alpha, colour, expected;
    };
    const Case cases[] = {
        {128, 255, 128},  // 32640 / 255 = 128 exactly
        {0, 255, 0},     {0, 1, 0},   {255, 0, 0},     {255, 77, 77},  {255, 255, 255},
        {1, 254, 0},     {1, 255, 1}, {127, 255, 127}, {200, 100, 78},  // 20000 / 255 = 78.4
        {254, 254, 253},                                                // 64516 / 255 = 253.0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kPremultiplyTable[c.alpha + 256 * c.colour], c.expected)
            << "a=" << c.alpha << " c=" << c.colour;
    }
}

TEST(Premultiply, TheRowRoutineGivesTheTablesValueForEveryAlphaAndColour) {
    // One pixel per (alpha, colour), the colour in B, G and R with different neighbours so that a
    // channel that leaks into the next shows.
    std::vector<uint8_t> pixels;
    for (unsigned a = 0; a < 256; ++a) {
        for (unsigned c = 0; c < 256; ++c) {
            pixels.insert(pixels.end(), {uint8_t(c), uint8_t(255 - c), uint8_t(c ^ 0x5A), uint8_t(a)});
        }
    }
    qorimage::PremultiplyPixels(pixels.data(), pixels.size() / 4);
    size_t wrong = 0;
    for (unsigned a = 0; a < 256; ++a) {
        for (unsigned c = 0; c < 256; ++c) {
            const uint8_t* p = &pixels[4 * (a * 256 + c)];
            bool same = p[0] == kPremultiplyTable[a + 256 * c] &&
                        p[1] == kPremultiplyTable[a + 256 * (255 - c)] &&
                        p[2] == kPremultiplyTable[a + 256 * (c ^ 0x5A)] && p[3] == a;
            if (!same && wrong++ < 5) ADD_FAILURE() << "a=" << a << " c=" << c;
        }
    }
    EXPECT_EQ(wrong, 0u);
}

}  // namespace
