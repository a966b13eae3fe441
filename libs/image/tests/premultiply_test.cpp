// Premultiplication: the table's rule, and the row routine held against the table for every
// alpha and colour value.
#include <gtest/gtest.h>

#include <algorithm>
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

// One pixel per (alpha, colour), the colour in B, G and R with different neighbours so that a
// channel that leaks into the next shows; the routine is called on runs of the given length.
void ExpectTheTablesValues(void (*routine)(uint8_t*, size_t), size_t run) {
    std::vector<uint8_t> pixels;
    for (unsigned a = 0; a < 256; ++a) {
        for (unsigned c = 0; c < 256; ++c) {
            pixels.insert(pixels.end(), {uint8_t(c), uint8_t(255 - c), uint8_t(c ^ 0x5A), uint8_t(a)});
        }
    }
    const size_t count = pixels.size() / 4;
    for (size_t at = 0; at < count; at += run) routine(pixels.data() + 4 * at, std::min(run, count - at));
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

TEST(Premultiply, TheRowRoutinesGiveTheTablesValueForEveryAlphaAndColour) {
    using Routine = void (*)(uint8_t*, size_t);
    struct Case {
        const char* name;
        Routine routine;
        size_t run;  // pixels per call: 13 leaves a tail after every vector width
    };
    const Case cases[] = {
        {"whole block", qorimage::PremultiplyPixels, 65536},
        {"runs of 13", qorimage::PremultiplyPixels, 13},
        {"without AVX2, runs of 13", qorimage::PremultiplyPixelsWithoutAvx2, 13},
    };
    for (const Case& run : cases) {
        SCOPED_TRACE(run.name);
        ExpectTheTablesValues(run.routine, run.run);
    }
}

}  // namespace
