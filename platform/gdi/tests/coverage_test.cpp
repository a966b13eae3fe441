// Coverage blends (glyphs): the fast rows against the portable ones and against the rule itself.
#include "fast_paths.h"
#include "gdi_test_support.h"
#include "handset/host/gdi.h"

using namespace gdi_test;

namespace {

// The rule on one 8-bit channel: colour c at coverage a over d.
uint32_t Over(uint32_t c, uint32_t d, uint32_t a) {
    // The two weights add up to 255, so the sum needs no cap, unlike a blend of pixels that are
    // not premultiplied.
    return Mul(c, a) + Mul(d, 255 - a);
}

uint32_t Expected(Depth depth, COLORREF color, uint32_t d, uint32_t a) {
    // Zero coverage must return the stored pixel untouched, bit for bit; the test also passes 0
    // for pixels outside the mask or the clip.
    if (a == 0) return d;
    uint32_t r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    if (depth == Depth::Rgb565) {
        uint32_t dr = uint32_t(Widen5(int(d >> 11))), dg = uint32_t(Widen6(int((d >> 5) & 0x3F))),
                 db = uint32_t(Widen5(int(d & 0x1F)));
        return Rgb565(int(Over(r, dr, a)), int(Over(g, dg, a)), int(Over(b, db, a)));
    }
    // The alpha byte is blended as if the colour's alpha were 255, so full coverage leaves an
    // opaque pixel. A COLORREF has red in its low byte, while the pixel has it in bits 16 to 23.
    return (Over(255, d >> 24, a) << 24) | (Over(r, (d >> 16) & 0xFF, a) << 16) |
           (Over(g, (d >> 8) & 0xFF, a) << 8) | Over(b, d & 0xFF, a);
}

// Runs of 0, of 255 and of anything, so that whole fast steps of each kind occur.
std::vector<uint8_t> RandomMask(std::mt19937& rng, size_t size) {
    std::vector<uint8_t> mask(size);
    for (size_t i = 0; i < size;) {
        size_t run = 1 + rng() % 20, kind = rng() % 3;
        // The last run is cut off at the end of the mask, and runs go on across row ends, as the
        // mask is filled as one block.
        for (; run > 0 && i < size; --run, ++i) mask[i] = kind == 0 ? 0 : kind == 1 ? 255 : uint8_t(rng());
    }
    return mask;
}

enum class Clip { None, Inside, Hole, Empty };

void ApplyClip(HDC dc, Clip clip, int x, int width) {
    // The calls below narrow the current clip, so what an earlier draw left on the DC has to go
    // first.
    SelectClipRgn(dc, nullptr);
    switch (clip) {
        case Clip::None:
            break;
        case Clip::Inside:  // cuts the mask's left and right ends and its first row
            // With x = 3 and width 9 this leaves columns 4 to 8. At width 1 both bounds are 4 and
            // nothing is left.
            IntersectClipRect(dc, x + 1, 2, x + width - width / 3, 8);
            break;
        case Clip::Hole:  // several rectangles, some rows split in two
            ExcludeClipRect(dc, x + width / 4, 3, x + width / 4 + (width + 1) / 2, 5);
            break;
        case Clip::Empty:
            IntersectClipRect(dc, 0, 0, 0, 0);
            break;
    }
}

// Repeats the bounds of ApplyClip as a test on one pixel; the two must be changed together.
bool Visible(Clip clip, int x, int width, int px, int py) {
    switch (clip) {
        case Clip::None:
            return true;
        case Clip::Inside:
            return px >= x + 1 && px < x + width - width / 3 && py >= 2 && py < 8;
        case Clip::Hole:
            return !(px >= x + width / 4 && px < x + width / 4 + (width + 1) / 2 && py >= 3 && py < 5);
        case Clip::Empty:
            return false;
    }
    return false;
}

std::vector<uint32_t> Draw(Dib& dib, const std::vector<uint32_t>& start, Clip clip, int x, int width,
                           int height, const std::vector<uint8_t>& mask, COLORREF color) {
    // The start picture is written pixel by pixel, which the clip left by an earlier call does not
    // limit.
    for (int py = 0; py < dib.height(); ++py)
        for (int px = 0; px < dib.width(); ++px) dib.Set(px, py, start[size_t(py * dib.width() + px)]);
    ApplyClip(dib.dc(), clip, x, width);
    hs::gdi::DcAccess access(dib.dc());
    // The function returns a value, so ASSERT_TRUE, which returns nothing, cannot be used here.
    EXPECT_TRUE(access.ok());
    access.BlendCoverage(x, 1, mask.data(), width + 3, width, height, color);
    return dib.Pixels();
}

class CoverageBlend : public testing::TestWithParam<Depth> {};

TEST_P(CoverageBlend, FastRowsEqualThePortableOnesAndTheRule) {
    Depth depth = GetParam();
    std::mt19937 rng(1234);
    const int height = 7, x = 3;
    for (int width = 1; width <= 70; ++width) {
        // The mask sits at column 3 and row 1, which leaves a border on all sides where a stray
        // write shows up.
        Dib dib(width + 8, height + 3, depth);
        for (Clip clip : {Clip::None, Clip::Inside, Clip::Hole, Clip::Empty}) {
            std::vector<uint32_t> start;
            for (int i = 0; i < dib.width() * dib.height(); ++i)
                start.push_back(depth == Depth::Rgb565 ? rng() & 0xFFFF : uint32_t(rng()));
            // The pitch has spare bytes at each row's end, which must not show.
            std::vector<uint8_t> mask = RandomMask(rng, size_t((width + 3) * height));
            COLORREF color = rng() & 0xFFFFFF;
            hs::gdi::fast::SetEnabled(false);
            // Both draws use the same DIB, and Draw puts the start picture back each time. The
            // fast one comes second, so the switch ends up on again.
            std::vector<uint32_t> portable = Draw(dib, start, clip, x, width, height, mask, color);
            hs::gdi::fast::SetEnabled(true);
            std::vector<uint32_t> fast = Draw(dib, start, clip, x, width, height, mask, color);
            ASSERT_EQ(fast, portable) << "width " << width << ", clip " << int(clip);

            RECT box{x, 1, x + width, 1 + height};
            for (int py = 0; py < dib.height(); ++py) {
                for (int px = 0; px < dib.width(); ++px) {
                    size_t at = size_t(py * dib.width() + px);
                    bool inside = px >= box.left && px < box.right && py >= box.top && py < box.bottom &&
                                  Visible(clip, x, width, px, py);
                    // Mask rows are width + 3 bytes apart, so that step is used here and not the
                    // visible width.
                    uint32_t a = inside ? mask[size_t((py - box.top) * (width + 3) + (px - box.left))] : 0;
                    // Only the portable result is held against the rule; the fast one was found
                    // equal to it above, so it is covered too.
                    ASSERT_EQ(portable[at], Expected(depth, color, start[at], a))
                        << "width " << width << ", clip " << int(clip) << ", at " << px << "," << py;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, CoverageBlend, testing::Values(Depth::Rgb565, Depth::Bgra8888),
                         [](const testing::TestParamInfo<Depth>& info) {
                             return info.param == Depth::Rgb565 ? "Rgb565" : "Bgra8888";
                         });

}  // namespace
