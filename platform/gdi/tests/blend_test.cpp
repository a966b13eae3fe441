// AlphaBlend against its definition and against pixman, and the fast rows against the portable ones.
#include <pixman.h>

#include "fast_paths.h"
#include "gdi_test_support.h"
#include "handset/host/gdi.h"

using namespace gdi_test;

namespace {

// Fast paths on or off for the life of the object.
class FastPaths {
public:
    // The switch is global to the module, so only one of these should be alive at a time.
    explicit FastPaths(bool on) { hs::gdi::fast::SetEnabled(on); }
    // Always turns the fast paths back on rather than restoring an earlier state. As a destructor
    // it also runs when a failed ASSERT returns from the test early, so later tests are not left
    // on the portable rows.
    ~FastPaths() { hs::gdi::fast::SetEnabled(true); }
};

// The definition on canonical pixels (0xAARRGGBB): source IN constant alpha OVER destination.
uint32_t Reference(uint32_t s, uint32_t d, uint32_t alpha, bool perPixel) {
    // Without per-pixel alpha the source's top byte is ignored and the pixel counts as opaque, so
    // sa below becomes the constant alpha alone.
    if (!perPixel) s |= 0xFF000000u;
    uint32_t out = 0, sa = Mul(s >> 24, alpha);
    for (int shift = 0; shift < 32; shift += 8) {
        // Alpha goes through the same formula as the colours, as the shift of 24 is one of the
        // four passes.
        uint32_t c = Mul((s >> shift) & 0xFF, alpha) + Mul((d >> shift) & 0xFF, 255 - sa);
        // The cap matters for sources that are not premultiplied: a colour larger than its own
        // alpha can push the sum past 255, and without the cap it would carry into the next
        // channel.
        out |= (c > 255 ? 255 : c) << shift;
    }
    return out;
}
uint32_t Widen565(uint32_t p) {
    // The red field is not masked, so p must hold nothing above its low 16 bits. The result has a
    // zero top byte, since 5-6-5 stores no alpha.
    return (uint32_t(Widen5(int(p >> 11))) << 16) | (uint32_t(Widen6(int((p >> 5) & 0x3F))) << 8) |
           uint32_t(Widen5(int(p & 0x1F)));
}
// The alpha byte is dropped, so a Reference result can be passed in as it is.
uint32_t Narrow565(uint32_t argb) {
    return Rgb565(int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF));
}

void FillRandom(Dib& dib, std::mt19937& rng, bool premultiplied) {
    for (int y = 0; y < dib.height(); ++y) {
        for (int x = 0; x < dib.width(); ++x) {
            // One number is drawn per pixel whatever the flag says, so the flag changes the values
            // but not how far the generator advances.
            uint32_t v = rng();
            if (premultiplied) {
                uint32_t a = v >> 24;
                // Scaling each colour by the pixel's alpha keeps it no larger than that alpha,
                // which is what AC_SRC_ALPHA expects of a source. An alpha of 0 gives an all-zero
                // pixel.
                v = (a << 24) | (Mul((v >> 16) & 0xFF, a) << 16) | (Mul((v >> 8) & 0xFF, a) << 8) |
                    Mul(v & 0xFF, a);
            }
            dib.Set(x, y, v);
        }
    }
}

// pixman's picture of the same pixels (top-down DIBs only).
pixman_image_t* PixmanOf(const Dib& dib, pixman_format_code_t format) {
    // The image borrows the DIB's memory instead of copying it: compositing onto it changes the
    // DIB, the DIB must outlive it, and releasing it leaves the pixels in place.
    return pixman_image_create_bits(format, dib.width(), dib.height(),
                                    reinterpret_cast<uint32_t*>(dib.bits()), dib.pitch());
}

BLENDFUNCTION Blend(BYTE alpha, bool perPixel) {
    // AlphaFormat decides whether the source's own alpha counts; the constant alpha applies in
    // both cases.
    return BLENDFUNCTION{AC_SRC_OVER, 0, alpha, BYTE(perPixel ? AC_SRC_ALPHA : 0)};
}

}  // namespace

// 8-8-8-8 over 5-6-5 is pixman's over_8888_0565 bit for bit, with and without a constant alpha,
// premultiplied or not (pixman saturates; so do we), on the fast and the portable path.
TEST(AlphaBlend, Over8888Onto565EqualsPixman) {
    const int w = 97, h = 61;  // an odd width reaches the rows' tails
    // A fixed seed gives the same pictures on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    int compared = 0;
    for (bool fast : {true, false}) {
        FastPaths paths(fast);
        for (int round = 0; round < 8; ++round) {
            Dib src(w, h, Depth::Bgra8888), dst(w, h, Depth::Rgb565), expected(w, h, Depth::Rgb565);
            // Even rounds use premultiplied pixels; odd rounds use raw ones, whose colours may
            // exceed their alpha and so reach the saturating case.
            FillRandom(src, rng, round % 2 == 0);
            FillRandom(dst, rng, false);
            // Both DIBs have the same size and depth, hence the same pitch, so whole rows can be
            // copied with their padding. pixman and AlphaBlend then start from the same
            // destination.
            std::memcpy(expected.bits(), dst.bits(), size_t(expected.pitch()) * h);
            // Rounds 0 to 3 use 255, the case without a constant alpha; rounds 4 to 7 draw one at
            // random.
            BYTE alpha = round < 4 ? 255 : BYTE(rng() % 256);
            pixman_image_t* s = PixmanOf(src, PIXMAN_a8r8g8b8);
            pixman_image_t* d = PixmanOf(expected, PIXMAN_r5g6b5);
            // pixman colours have 16 bits per channel, and multiplying by 257 repeats the byte:
            // 255 becomes 65535 and 128 becomes 0x8080. Only the alpha of the mask colour is used.
            pixman_color_t level{0, 0, 0, uint16_t(alpha * 257)};
            pixman_image_t* mask = alpha == 255 ? nullptr : pixman_image_create_solid_fill(&level);
            // Writes through d into the pixels of expected, so the images can be released before
            // the comparison.
            pixman_image_composite32(PIXMAN_OP_OVER, s, mask, d, 0, 0, 0, 0, 0, 0, w, h);
            pixman_image_unref(s);
            pixman_image_unref(d);
            if (mask) pixman_image_unref(mask);

            ASSERT_TRUE(AlphaBlend(dst.dc(), 0, 0, w, h, src.dc(), 0, 0, w, h, Blend(alpha, true)));
            ASSERT_EQ(dst.Pixels(), expected.Pixels()) << "round " << round << " fast " << fast;
            compared += w * h;
        }
    }
    // Two paths of 8 rounds at 97 x 61 make 94672 pixels, so the bound fails if the loops are cut
    // down without notice.
    EXPECT_GT(compared, 90000);
}

// 5-6-5 over 5-6-5 at a constant alpha equals pixman's OVER through a solid mask.
TEST(AlphaBlend, Constant565Onto565EqualsPixman) {
    const int w = 45, h = 33;
    std::mt19937 rng(11);
    for (bool fast : {true, false}) {
        FastPaths paths(fast);
        // The values include both ends of the range, where rounding slips show first: 1 barely
        // changes the destination, and 254 almost replaces it.
        for (BYTE alpha : {BYTE(1), BYTE(26), BYTE(128), BYTE(200), BYTE(254), BYTE(255)}) {
            Dib src(w, h, Depth::Rgb565), dst(w, h, Depth::Rgb565), expected(w, h, Depth::Rgb565);
            FillRandom(src, rng, false);
            FillRandom(dst, rng, false);
            std::memcpy(expected.bits(), dst.bits(), size_t(expected.pitch()) * h);
            pixman_image_t* s = PixmanOf(src, PIXMAN_r5g6b5);
            pixman_image_t* d = PixmanOf(expected, PIXMAN_r5g6b5);
            pixman_color_t level{0, 0, 0, uint16_t(alpha * 257)};
            // Unlike the test above, the mask is used even at 255, where it is fully opaque and
            // has no effect.
            pixman_image_t* mask = pixman_image_create_solid_fill(&level);
            pixman_image_composite32(PIXMAN_OP_OVER, s, mask, d, 0, 0, 0, 0, 0, 0, w, h);
            pixman_image_unref(s);
            pixman_image_unref(d);
            pixman_image_unref(mask);
            ASSERT_TRUE(AlphaBlend(dst.dc(), 0, 0, w, h, src.dc(), 0, 0, w, h, Blend(alpha, false)));
            ASSERT_EQ(dst.Pixels(), expected.Pixels()) << "alpha " << int(alpha) << " fast " << fast;
        }
    }
}

// Every destination depth against the definition written out above.
TEST(AlphaBlend, EveryDestinationFollowsTheDefinition) {
    // perPixel is set only for 8-8-8-8 sources, since the other depths carry no alpha to blend
    // with.
    struct Case {
        Depth source, destination;
        bool perPixel;
        BYTE alpha;
    };
    const Case cases[] = {
        {Depth::Bgra8888, Depth::Rgb565, true, 255},  {Depth::Bgra8888, Depth::Rgb565, false, 77},
        {Depth::Bgra8888, Depth::Bgr888, true, 255},  {Depth::Bgra8888, Depth::Bgr888, true, 140},
        {Depth::Bgra8888, Depth::Bgr888, false, 33},  {Depth::Bgra8888, Depth::Bgra8888, true, 255},
        {Depth::Bgra8888, Depth::Bgra8888, true, 99}, {Depth::Bgra8888, Depth::Bgra8888, false, 201},
        {Depth::Rgb565, Depth::Bgra8888, false, 128}, {Depth::Rgb565, Depth::Bgr888, false, 64},
        {Depth::Bgr888, Depth::Rgb565, false, 190},   {Depth::Bgra8888, Depth::Rgb555, true, 255},
    };
    std::mt19937 rng(3);
    // Widens a stored pixel to 8 bits per channel so that Reference can work on it; the 24-bit and
    // 32-bit depths already have that layout.
    auto canonical = [](Depth depth, uint32_t v) -> uint32_t {
        switch (depth) {
            case Depth::Rgb565:
                return Widen565(v);
            case Depth::Rgb555:
                // The mask after shifting by 10 drops bit 15, which is no part of the red field in
                // 5-5-5.
                return (uint32_t(Widen5(int(v >> 10) & 31)) << 16) |
                       (uint32_t(Widen5(int(v >> 5) & 31)) << 8) | uint32_t(Widen5(int(v & 31)));
            default:
                return v;
        }
    };
    for (const Case& c : cases) {
        const int w = 23, h = 5;
        Dib src(w, h, c.source), dst(w, h, c.destination);
        FillRandom(src, rng, true);
        FillRandom(dst, rng, false);
        // The destination must be read before the blend, because AlphaBlend overwrites it in
        // place.
        std::vector<uint32_t> before = dst.Pixels(), source = src.Pixels();
        ASSERT_TRUE(AlphaBlend(dst.dc(), 0, 0, w, h, src.dc(), 0, 0, w, h, Blend(c.alpha, c.perPixel)));
        std::vector<uint32_t> after = dst.Pixels();
        for (size_t i = 0; i < after.size(); ++i) {
            uint32_t s = canonical(c.source, source[i]), d = canonical(c.destination, before[i]);
            uint32_t r = Reference(s, d, c.alpha, c.perPixel);
            // The result is brought back to the destination's depth. For 5-5-5 the low three bits
            // of each channel are cut off, not rounded, so 0x87 becomes 16; for 24 bits the alpha
            // is dropped, and for 32 bits it is compared too.
            uint32_t want = c.destination == Depth::Rgb565 ? Narrow565(r)
                            : c.destination == Depth::Rgb555
                                ? uint32_t(((r >> 9) & 0x7C00) | ((r >> 6) & 0x3E0) | ((r >> 3) & 0x1F))
                            : c.destination == Depth::Bgr888 ? (r & 0xFFFFFF)
                                                             : r;
            // The distance between c and the start of the array gives the case's index for the
            // message.
            ASSERT_EQ(after[i], want) << "case " << (&c - cases) << " pixel " << i;
        }
    }
}

// The fast rows answer exactly what the portable rows answer, for every run length.
TEST(FastPaths, EqualThePortableRowsAtEveryLength) {
    std::mt19937 rng(5);
    for (int w = 1; w <= 70; ++w) {
        // Two rows are enough to show an error in moving from one row to the next, at a small cost
        // per width.
        Dib src(w, 2, Depth::Bgra8888), fastDst(w, 2, Depth::Rgb565), slowDst(w, 2, Depth::Rgb565);
        FillRandom(src, rng, false);
        FillRandom(fastDst, rng, false);
        std::memcpy(slowDst.bits(), fastDst.bits(), size_t(fastDst.pitch()) * 2);
        // The first number picks the call: 0 a constant-alpha blend, 1 a per-pixel blend, 2 a
        // copy, 3 a solid fill. The second is the alpha and is not used by the copy and the fill.
        for (auto [op, alpha] :
             {std::pair{0, 255}, std::pair{1, 255}, std::pair{1, 90}, std::pair{2, 0}, std::pair{3, 0}}) {
            for (bool fast : {true, false}) {
                FastPaths paths(fast);
                // The pictures are not reset between operations. They must be equal after each
                // one, so every operation starts from what the previous one left in both.
                Dib& d = fast ? fastDst : slowDst;
                if (op == 0) AlphaBlend(d.dc(), 0, 0, w, 2, src.dc(), 0, 0, w, 2, Blend(BYTE(alpha), false));
                if (op == 1) AlphaBlend(d.dc(), 0, 0, w, 2, src.dc(), 0, 0, w, 2, Blend(BYTE(alpha), true));
                if (op == 2) BitBlt(d.dc(), 0, 0, w, 2, src.dc(), 0, 0, SRCCOPY);
                if (op == 3) {
                    RECT r{0, 0, w, 2};
                    // The red value changes with the width and reaches 210 at most, so it fits a
                    // byte.
                    HBRUSH brush = CreateSolidBrush(RGB(w * 3, 200, 17));
                    FillRect(d.dc(), &r, brush);
                    DeleteObject(brush);
                }
            }
            ASSERT_EQ(fastDst.Pixels(), slowDst.Pixels()) << "width " << w << " op " << op;
        }
    }
}

// The fast rows at every width up to 40 and at odd places in both pictures, where their row ends
// start and stop inside a step, against the portable rows; copies also against the source itself.
// One clip rectangle takes the direct rows, a hole in the clip the general walk.
TEST(FastPaths, EqualThePortableRowsAtOddPlaces) {
    struct Case {
        const char* name;
        Depth source;
        BLENDFUNCTION blend;  // AlphaFormat 0xFF: BitBlt SRCCOPY
    };
    const Case cases[] = {
        {"copy 8888 to 565", Depth::Bgra8888, {0, 0, 0, 0xFF}},
        {"copy 565", Depth::Rgb565, {0, 0, 0, 0xFF}},
        {"over", Depth::Bgra8888, Blend(255, true)},
        {"over at 77", Depth::Bgra8888, Blend(77, true)},
        {"8888 at 200", Depth::Bgra8888, Blend(200, false)},
        {"565 at 128", Depth::Rgb565, Blend(128, false)},
        {"565 at 3", Depth::Rgb565, Blend(3, false)},
    };
    // The order matters: a random number from 0 to 2 is cast to this type, and the failure message
    // prints the value as a number.
    enum class Clip { None, Rect, Hole };
    std::mt19937 rng(29);
    const int w = 64, h = 6;
    for (const Case& c : cases) {
        // 0xFF is only this test's mark for a copy; such a blend function never reaches
        // AlphaBlend.
        bool copy = c.blend.AlphaFormat == 0xFF;
        Dib src(w, h, c.source), start(w, h, Depth::Rgb565), fastDst(w, h, Depth::Rgb565),
            slowDst(w, h, Depth::Rgb565);
        for (int width = 1; width <= 40; ++width) {
            FillRandom(src, rng, true);
            FillRandom(start, rng, false);
            // Setting the lowest bit makes both columns odd, from 1 to 11, so a run of 40 still
            // ends within the 64 columns. There are 1 to 5 rows, and as the source is read from
            // row 1, the last one read is at most row 5 of 6.
            int dx = int(rng() % 12) | 1, sx = int(rng() % 12) | 1, rows = 1 + int(rng() % (h - 1));
            auto clip = Clip(rng() % 3);
            // Drops the left third of the run: 9 pixels from dx lose the first 3. Widths 1 and 2
            // lose nothing.
            RECT shown{dx + width / 3, 0, dx + width, h};
            for (bool fast : {true, false}) {
                FastPaths paths(fast);
                Dib& d = fast ? fastDst : slowDst;
                // Both passes start from the same picture, so a difference at the end can only
                // come from the rows that ran.
                std::memcpy(d.bits(), start.bits(), size_t(d.pitch()) * h);
                // The DC keeps its clip from the previous width, and the calls below only narrow
                // it, so it has to be lifted first.
                SelectClipRgn(d.dc(), nullptr);
                if (clip == Clip::Rect) IntersectClipRect(d.dc(), shown.left, 0, shown.right, h);
                // Takes away only the start of the first row, which leaves a clip that is not one
                // rectangle whenever something is cut.
                if (clip == Clip::Hole) ExcludeClipRect(d.dc(), 0, 0, shown.left, 1);
                if (copy) {
                    ASSERT_TRUE(BitBlt(d.dc(), dx, 0, width, rows, src.dc(), sx, 1, SRCCOPY));
                } else {
                    ASSERT_TRUE(
                        AlphaBlend(d.dc(), dx, 0, width, rows, src.dc(), sx, 1, width, rows, c.blend));
                }
            }
            std::string where = std::string(c.name) + ", width " + std::to_string(width) + " at " +
                                std::to_string(dx) + " from " + std::to_string(sx) + ", clip " +
                                std::to_string(int(clip));
            ASSERT_EQ(fastDst.Pixels(), slowDst.Pixels()) << where;
            // Blends are only compared between the two paths here; their values are checked
            // against the definition in other tests.
            if (!copy) continue;
            // Walks the whole picture and not just the run, so a write to the left, to the right
            // or below it fails as well.
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    bool inside = x >= dx && x < dx + width && y < rows &&
                                  (clip != Clip::Rect || x >= shown.left) &&
                                  (clip != Clip::Hole || x >= shown.left || y >= 1);
                    uint32_t want = start.At(x, y);
                    // The run starts at column sx and row 1 of the source: with dx = 5 and sx = 3,
                    // destination column 7 comes from source column 5.
                    if (inside) want = src.At(x - dx + sx, y + 1);
                    if (inside && c.source == Depth::Bgra8888) want = Narrow565(want);
                    ASSERT_EQ(slowDst.At(x, y), want) << where << ", pixel " << x << "," << y;
                }
            }
        }
    }
}

TEST(AlphaBlend, StretchesByNearestPixelAndChecksItsArguments) {
    Dib src(2, 2, Depth::Bgra8888), dst(4, 4, Depth::Bgra8888);
    src.Set(0, 0, 0xFF0000FF);
    src.Set(1, 0, 0xFF00FF00);
    src.Set(0, 1, 0xFFFF0000);
    src.Set(1, 1, 0x00000000);
    dst.Fill(0xFF101010);
    // Doubling the size gives each source pixel a block of 2 x 2, so (2, 1) takes its colour from
    // (1, 0) and (1, 2) from (0, 1).
    ASSERT_TRUE(AlphaBlend(dst.dc(), 0, 0, 4, 4, src.dc(), 0, 0, 2, 2, Blend(255, true)));
    EXPECT_EQ(dst.At(1, 1), 0xFF0000FFu);
    EXPECT_EQ(dst.At(2, 1), 0xFF00FF00u);
    EXPECT_EQ(dst.At(1, 2), 0xFFFF0000u);
    EXPECT_EQ(dst.At(3, 3), 0xFF101010u);  // transparent source keeps the destination

    // Constant alpha 0 changes nothing.
    ASSERT_TRUE(AlphaBlend(dst.dc(), 0, 0, 4, 4, src.dc(), 0, 0, 2, 2, Blend(0, false)));
    EXPECT_EQ(dst.At(1, 1), 0xFF0000FFu);

    // A source rectangle outside the source, a 16-bit source with per-pixel alpha, a bad DC.
    EXPECT_FALSE(AlphaBlend(dst.dc(), 0, 0, 4, 4, src.dc(), 1, 0, 2, 2, Blend(255, true)));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    Dib src16(2, 2, Depth::Rgb565);
    EXPECT_FALSE(AlphaBlend(dst.dc(), 0, 0, 2, 2, src16.dc(), 0, 0, 2, 2, Blend(255, true)));
    EXPECT_FALSE(
        AlphaBlend(reinterpret_cast<HDC>(0x12340), 0, 0, 2, 2, src.dc(), 0, 0, 2, 2, Blend(255, true)));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

// The text module's seam: coverage masks in one colour, and solid fills, clipped.
TEST(DcAccess, BlendsCoverageAndFillsWithinTheClip) {
    Dib dst(4, 1, Depth::Rgb565);
    dst.Fill(0x0000);
    // Leaves columns 0 to 2 open. The clip stays on the DC, so it also limits the fill further
    // down.
    IntersectClipRect(dst.dc(), 0, 0, 3, 1);
    // The last entry is full coverage on purpose: column 3 stays black only if the clip holds it
    // back.
    const uint8_t coverage[4] = {0, 128, 255, 255};
    {
        hs::gdi::DcAccess access(dst.dc());
        ASSERT_TRUE(access.ok());
        access.BlendCoverage(0, 0, coverage, 4, 4, 1, RGB(255, 255, 255));
    }
    EXPECT_EQ(dst.At(0, 0), 0x0000u);
    // Coverage acts as a constant alpha on an opaque colour, so the same definition gives the
    // expected grey.
    uint32_t half = Narrow565(Reference(0xFFFFFF, 0, 128, false));
    EXPECT_EQ(dst.At(1, 0), half);
    EXPECT_EQ(dst.At(2, 0), 0xFFFFu);
    EXPECT_EQ(dst.At(3, 0), 0x0000u);  // outside the clip
    {
        hs::gdi::DcAccess access(dst.dc());
        access.FillSolid(RECT{0, 0, 4, 1}, RGB(255, 0, 0));
    }
    EXPECT_EQ(dst.Pixels(), (std::vector<uint32_t>{0xF800, 0xF800, 0xF800, 0x0000}));
}
