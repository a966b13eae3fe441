// The line mask: its row routines agree, overlapping glyphs get layers, and text drawn through it
// has exactly the pixels of text blended glyph by glyph.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../line_mask.h"
#include "../text_paint.h"
#include "canvas.h"

namespace hs::text::testing {
namespace {

// Checks the mask on three levels: the vector row routine against the portable one, made-up blocks
// added to a LineMask against the same blocks blended singly, and real text drawn with masks
// switched off and then on. In the last two, drawing glyph by glyph supplies the expected pixels,
// and the masked result has to equal them exactly. Pixels copies the visible part of each row,
// leaving out the padding, so that whole canvases compare as vectors.
std::vector<uint16_t> Pixels(const Canvas& c) {
    std::vector<uint16_t> p;
    for (int y = 0; y < c.height(); ++y)
        p.insert(p.end(), c.bits() + y * c.stride(), c.bits() + y * c.stride() + c.width());
    return p;
}

TEST(LineMask, RowRoutinesAgree) {
    // The fixed seed gives the same rows on every run, so a failing length and round can be
    // repeated.
    std::mt19937 random(7);
    for (size_t n : {16u, 32u, 48u, 64u}) {
        for (int round = 0; round < 200; ++round) {
            // Sparse rows, so that some steps overlap and others do not.
            std::vector<uint8_t> src(n), dst(n);
            for (size_t i = 0; i < n; ++i) {
                src[i] = random() % 4 == 0 ? uint8_t(1 + random() % 255) : 0;
                // Even rounds fill about a quarter of dst, so most 16-byte steps collide with src.
                // Odd rounds fill about one byte in 40, so rows are often stored to the end.
                dst[i] = random() % (round % 2 ? 40 : 4) == 0 ? uint8_t(1 + random() % 255) : 0;
            }
            std::vector<uint8_t> portable = dst, vector = dst;
            size_t a = ComposeRowPortable(portable.data(), src.data(), n);
            size_t b = ComposeRowVector(vector.data(), src.data(), n);
            ASSERT_EQ(a, b) << n << " " << round;
            ASSERT_EQ(portable, vector) << n << " " << round;
            ASSERT_EQ(a % 16, 0u);
            // The first step left out is one where both rows cover a pixel.
            if (a < n) {
                bool both = false;
                // Stays within the row, because a and n are both multiples of 16 and a is below n.
                for (size_t i = a; i < a + 16; ++i) both = both || (src[i] && dst[i]);
                EXPECT_TRUE(both);
            }
            // Only the first a bytes were stored. Passing n would also clear bytes of dst's own in
            // the steps that were left out. Within the stored steps no byte was non-zero in both
            // rows, so clearing brings dst back exactly.
            UncomposeRow(vector.data(), src.data(), a);
            EXPECT_EQ(vector, dst);
        }
    }
}

// A made-up glyph of one coverage value.
struct Block {
    Block(int w, int h, uint8_t value) : pixels(size_t(CoveragePitch(w)) * h, 0) {
        glyph.width = w;
        glyph.height = h;
        glyph.pitch = CoveragePitch(w);
        for (int y = 0; y < h; ++y) std::memset(pixels.data() + y * glyph.pitch, value, w);
        // Points into this object's own `pixels`, so a copied Block would still refer to the first
        // one's buffer.
        glyph.coverage = pixels.data();
    }
    std::vector<uint8_t> pixels;
    Glyph glyph;
};

TEST(LineMask, OverlappingGlyphsBlendInOrder) {
    struct Case {
        const char* name;
        std::vector<POINT> at;  // where each block goes, in order
        RECT box;
        bool fits;
    };
    // Blocks are 5 wide, so one at x 2 ends before 7 and "touching" shares no pixel. In "four
    // deep" all the blocks cover columns 7 and 8, which takes exactly kMaxLayers layers. The fifth
    // block of "five deep" starts at 8, and column 8 would then need one more.
    const Case cases[] = {
        {"apart", {{2, 2}, {12, 2}, {22, 4}}, {0, 0, 40, 20}, true},
        {"touching", {{2, 2}, {7, 2}, {12, 2}}, {0, 0, 40, 20}, true},
        {"each over the last", {{2, 2}, {5, 3}, {8, 4}, {11, 5}}, {0, 0, 40, 20}, true},
        {"over an earlier one only", {{2, 2}, {20, 2}, {4, 3}, {22, 3}, {3, 4}}, {0, 0, 40, 20}, true},
        {"cut by the box", {{-3, 2}, {0, 2}, {35, -2}, {37, 12}}, {0, 0, 40, 16}, true},
        {"four deep", {{4, 4}, {5, 4}, {6, 4}, {7, 4}}, {0, 0, 40, 20}, true},
        {"five deep", {{4, 4}, {5, 4}, {6, 4}, {7, 4}, {8, 4}}, {0, 0, 40, 20}, false},
    };
    // With partial coverage, every further blend changes a shared pixel again, so a glyph that is
    // lost or merged into another shows up in the comparison.
    Block block(5, 6, 150);
    Block ink(5, 6, 255);
    Canvas canvas(40, 20);
    for (const Case& c : cases) {
        canvas.Clear(RGB(20, 200, 90));
        {
            gdi::DcAccess dc(canvas.dc());
            for (size_t i = 0; i < c.at.size(); ++i) {
                const Glyph& g = i % 3 == 2 ? ink.glyph : block.glyph;
                // Cuts the block to the box by hand, as Add is expected to do. A block at x -3 has
                // its left edge moved to 0, its coverage pointer moved on 3 columns, and 2 columns
                // left to blend.
                RECT r{std::max(c.at[i].x, c.box.left), std::max(c.at[i].y, c.box.top),
                       std::min(c.at[i].x + 5, c.box.right), std::min(c.at[i].y + 6, c.box.bottom)};
                if (r.left >= r.right || r.top >= r.bottom) continue;
                dc.BlendCoverage(r.left, r.top,
                                 g.coverage + (r.top - c.at[i].y) * g.pitch + (r.left - c.at[i].x), g.pitch,
                                 r.right - r.left, r.bottom - r.top, RGB(200, 10, 60));
            }
        }
        std::vector<uint16_t> expected = Pixels(canvas);
        canvas.Clear(RGB(20, 200, 90));
        LineMask mask;
        ASSERT_TRUE(mask.Begin(c.box)) << c.name;
        bool fits = true;
        // Stops at the first refusal, since the mask cannot be used after it.
        for (size_t i = 0; i < c.at.size() && fits; ++i)
            fits = mask.Add(i % 3 == 2 ? ink.glyph : block.glyph, c.at[i].x, c.at[i].y);
        EXPECT_EQ(fits, c.fits) << c.name;
        if (!fits) continue;
        {
            gdi::DcAccess dc(canvas.dc());
            mask.BlendInto(dc, RGB(200, 10, 60));
        }
        EXPECT_EQ(Pixels(canvas), expected) << c.name;
    }
    LineMask mask;
    EXPECT_FALSE(mask.Begin({0, 0, 0, 10}));
    // 4000 by 4000 is 16,000,000 bytes, far above the 262,144 of kMaxBytes.
    EXPECT_FALSE(mask.Begin({0, 0, 4000, 4000}));
}

// Real text with masks and glyph by glyph: the same pixels, whatever overlaps or clips.
TEST(LineMask, TextHasThePixelsOfGlyphByGlyph) {
    struct Case {
        const char* name;
        LOGFONTW font;
        std::wstring text;
        // With 0 here, a clipped case still goes through ExtTextOut, but with the font's own
        // advances.
        int spacing;  // ExtTextOut's advances, 0: DrawText
        bool clipped;
        POINT at = {10, 26};  // where ExtTextOut draws
    };
    LOGFONTW italicBold = Font(L"Tahoma", -28, FW_BOLD);
    italicBold.lfItalic = TRUE;
    LOGFONTW underlined = Font(L"Tahoma", -20);
    underlined.lfUnderline = TRUE;
    LOGFONTW mono = Font(L"Tahoma", -16);
    mono.lfQuality = NONANTIALIASED_QUALITY;
    // "stacked deeper than the layers" sets eight letters one pixel apart, so the pixels have to
    // match even when the line does not fit in a mask.
    const Case cases[] = {
        {"a plain line", Font(L"Tahoma", -24), L"Missed calls: 3 (Today 12:45)", 0, false},
        {"italic bold, glyphs overlapping", italicBold, L"fff AVAW //Tj", 0, false},
        {"tight advances, layers", Font(L"Tahoma", -20), L"WWMMOOAV", 9, false},
        {"stacked deeper than the layers", Font(L"Tahoma", -20), L"OOOOOOOO", 1, false},
        {"clipped at the sides", Font(L"Tahoma", -22), L"Clipped through glyphs", 0, true},
        {"underlined, opaque", underlined, L"Underlined & opaque", 0, false},
        {"turned", Font(L"Tahoma", -18, FW_NORMAL, 450), L"Turned text", 0, false},
        {"turned a quarter", Font(L"Tahoma", -18, FW_NORMAL, 900), L"Up we go", 0, true, {40, 60}},
        {"not antialiased", mono, L"Sharp pixels", 0, false},
        {"fall-back faces", Font(L"Tahoma", -20), L"\u4e2d\u6587 \u0416\u03a9 \u0645\u0631\u062d\u0628\u0627",
         0, false},
    };
    Canvas canvas(240, 120);
    // Sets up the colours, background mode and clip anew each time, so the two runs of a case
    // differ only in the SetLineMasks switch.
    auto draw = [&](const Case& c) {
        canvas.Clear(RGB(250, 240, 230));
        SetBkMode(canvas.dc(), c.font.lfUnderline ? OPAQUE : TRANSPARENT);
        SetBkColor(canvas.dc(), RGB(0, 60, 200));
        SetTextColor(canvas.dc(), RGB(120, 0, 40));
        // A clip region with a hole, so that the DC's clip is more than one rectangle.
        HRGN region = CreateRectRgn(0, 0, 200, 120);
        SelectClipRgn(canvas.dc(), region);
        // The DC keeps a copy of the region, so the handle can go at once.
        DeleteObject(region);
        ExcludeClipRect(canvas.dc(), 60, 30, 75, 45);
        RECT cut{23, 33, 131, 51};
        if (c.spacing) {
            std::vector<int> dx(c.text.size(), c.spacing);
            // Starting at -3 puts the first glyph across the canvas's left edge. Without
            // ETO_CLIPPED the rectangle has no effect.
            ExtTextOutW(canvas.dc(), -3, 20, c.clipped ? ETO_CLIPPED : 0, &cut, c.text.c_str(),
                        UINT(c.text.size()), dx.data());
        } else if (c.clipped) {
            ExtTextOutW(canvas.dc(), c.at.x, c.at.y, ETO_CLIPPED, &cut, c.text.c_str(), UINT(c.text.size()),
                        nullptr);
        } else {
            // Reaches past the canvas on the left and past the clip's edge at 200 on the right.
            RECT box{-6, 4, 230, 116};
            DrawTextW(canvas.dc(), c.text.c_str(), -1, &box, DT_WORDBREAK | DT_CENTER);
        }
        SelectClipRgn(canvas.dc(), nullptr);
        return Pixels(canvas);
    };
    for (const Case& c : cases) {
        canvas.UseFont(c.font);
        SetLineMasks(false);
        std::vector<uint16_t> expected = draw(c);
        SetLineMasks(true);
        std::vector<uint16_t> masked = draw(c);
        // Two blank canvases would match as well, so the text must have left some mark.
        EXPECT_NE(expected, std::vector<uint16_t>(expected.size(), Canvas::Pixel565(RGB(250, 240, 230))))
            << c.name;
        EXPECT_EQ(masked, expected) << c.name;
    }
}

}  // namespace
}  // namespace hs::text::testing
