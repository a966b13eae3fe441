/*
 * Checks the GIF decoder against files written by GifBuilder: what is refused, how frames and
 * control blocks are recorded, and whether drawn pixels match the ones encoded. Most drawing tests
 * parse into a separate static decoder through ParseOwn, then compare the output of Draw with
 * Expected. The last error is shared with the image object and sticky, so ParseOwn clears it
 * through a Load before parsing. The decoder reads in place, so each test keeps its GIF bytes
 * alive while it draws.
 */
#include <gtest/gtest.h>

#include <random>

#include "QorAnimation.h"
#include "gif_builder.h"

namespace qor_animation {
namespace {

using testing::GifBuilder;
using testing::Rgb;
using testing::To555;
using testing::To565;

// Four colours, which fit the 2-bit minimum code size that Image uses by default.
const std::vector<Rgb> kPalette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {200, 100, 50}};

// Takes the route through the image object. A refusal by Load is returned at once, because it may
// not be stored as the last error and Parse would not repeat it.
uint16_t LoadAndParse(const std::vector<uint8_t>& gif) {
    CIAImage& image = AnimationImage();
    uint16_t error = image.Load(gif.data(), static_cast<uint32_t>(gif.size()));
    return error != kErrNone ? error : image.Parse();
}

// Shared by the tests, so settings that Reset does not touch, such as the background, carry over.
// A second CIAImage would not do here, as Load refuses when more than one exists.
gif_decompress_struct& Decoder() {
    static gif_decompress_struct decoder;
    return decoder;
}

// Parses into the test's own decoder; the last error is cleared through a load first.
uint16_t ParseOwn(const std::vector<uint8_t>& gif) {
    // Eight bytes are enough to pass type detection, and they are never parsed; the call is made
    // for its side effect on the last error.
    AnimationImage().Load(reinterpret_cast<const uint8_t*>("GIF89a.."), 8);
    Decoder().Reset();
    Decoder().SetSource(gif.data(), static_cast<uint32_t>(gif.size()));
    return Decoder().Parse();
}

// Draws the whole frame scaled to dw by dh. The fill value marks pixels the decoder did not write,
// which is how transparency shows up in the results.
std::vector<uint16_t> Draw(int index, int dw, int dh, bool rgb565 = true, uint16_t fill = 0xBEEF) {
    std::vector<uint16_t> out(static_cast<size_t>(dw * dh), fill);
    int l, t, r, b;
    Decoder().GetFrameRect(index, &l, &t, &r, &b);
    EXPECT_EQ(Decoder().DrawFrame(index, out.data(), dw, dh, 0, l, t, r, b, rgb565), kErrNone);
    return out;
}

std::vector<uint16_t> Expected(const std::vector<uint8_t>& pixels, const std::vector<Rgb>& palette,
                               bool rgb565 = true) {
    std::vector<uint16_t> out;
    for (uint8_t p : pixels) out.push_back(rgb565 ? To565(palette[p]) : To555(palette[p]));
    return out;
}

// Covers both stages: JPEG, unknown types and too few bytes are refused by Load, the rest by
// Parse. The IAIF case passes type detection and then fails on the GIF signature.
TEST(GifLoad, RefusesWhatIsNotAPlayableGif) {
    const std::vector<uint8_t> header = GifBuilder(4, 4, kPalette).Done(false);
    // 13 header bytes and 3 of the table's 12, so the cut falls inside the global table.
    std::vector<uint8_t> cutTable(header.begin(), header.begin() + 16);
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        uint16_t error;
    } cases[] = {
        {"twelve bytes", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0}, kErrBadHeader},
        {"jpeg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0}, kErrBadHeader},
        {"png", {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H'}, kErrUnknownType},
        {"four bytes", {'G', 'I', 'F', '8'}, kErrUnknownType},
        {"iaif", {'I', 'A', 'I', 'F', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kErrBadHeader},
        {"gif88a", {'G', 'I', 'F', '8', '8', 'a', 1, 0, 1, 0, 0, 0, 0, ';'}, kErrBadHeader},
        {"no image", GifBuilder(4, 4, kPalette).Comment("x").Done(), kErrNoImage},
        {"no trailer", GifBuilder(2, 1, kPalette).Image(0, 0, 2, 1, {0, 1}).Done(false), kErrTruncated},
        {"global table cut", cutTable, kErrTruncated},
        {"control size 5", GifBuilder(2, 1, kPalette).Control(0, 0, -1, 5).Image(0, 0, 2, 1, {0, 1}).Done(),
         kErrBadHeader},
    };
    for (const Case& c : cases) EXPECT_EQ(LoadAndParse(c.data), c.error) << c.name;
    EXPECT_EQ(LoadAndParse(GifBuilder(2, 1, kPalette, "GIF87a").Image(0, 0, 2, 1, {0, 1}).Done()), kErrNone);
}

TEST(GifParse, BoundingBoxReplacesTheScreenAndFramesMove) {
    std::vector<uint8_t> pixels(50 * 40, 1);
    // The single frame is smaller than the 100 by 100 screen and off its origin, so both the new
    // size and the shift to 0,0 are visible.
    auto gif = GifBuilder(100, 100, kPalette).Image(10, 20, 50, 40, pixels).Done();
    ASSERT_EQ(ParseOwn(gif), kErrNone);
    EXPECT_EQ(Decoder().GetWidth(), 50);
    EXPECT_EQ(Decoder().GetHeight(), 40);
    int l, t, r, b;
    Decoder().GetFrameRect(0, &l, &t, &r, &b);
    EXPECT_EQ((std::vector<int>{l, t, r, b}), (std::vector<int>{0, 0, 50, 40}));
    // Index 1 is past the only frame and must give zeros instead of old data.
    Decoder().GetFrameRect(1, &l, &t, &r, &b);
    EXPECT_EQ((std::vector<int>{l, t, r, b}), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(Decoder().GetDelay(1), 0);
}

// The comment between the first control block and its image makes Parse drop that block, so frame
// 0 has the defaults. The second block directly precedes its image and is applied.
TEST(GifParse, ControlBlockIsForgottenAfterAnotherExtension) {
    auto gif = GifBuilder(2, 1, kPalette)
                   .Control(2, 7, 1)
                   .Comment("hello")
                   .Image(0, 0, 2, 1, {0, 1})
                   .Control(3, 9, 1)
                   .Image(0, 0, 2, 1, {0, 1})
                   .Done();
    ASSERT_EQ(ParseOwn(gif), kErrNone);
    ASSERT_EQ(Decoder().GetFrameCount(), 2);
    EXPECT_EQ(Decoder().GetDisposal(0), 1);
    EXPECT_EQ(Decoder().GetDelay(0), 0);
    EXPECT_EQ(Draw(0, 2, 1), Expected({0, 1}, kPalette));  // index 1 not transparent
    EXPECT_EQ(Decoder().GetDisposal(1), 3);
    EXPECT_EQ(Decoder().GetDelay(1), 9);
    // Index 1 is transparent here, so the second pixel keeps the fill value.
    EXPECT_EQ(Draw(1, 2, 1), (std::vector<uint16_t>{To565(kPalette[0]), 0xBEEF}));
}

TEST(GifDraw, DecodesPixelsExactlyIn565And555) {
    // The fixed seed makes the noise the same in each run.
    std::mt19937 random(7);
    std::vector<Rgb> palette(256);
    for (auto& c : palette) c = Rgb{uint8_t(random()), uint8_t(random()), uint8_t(random())};
    // Noise overflows the 4096-entry table, so the encoder clears it mid-frame.
    const int w = 200, h = 100;
    std::vector<uint8_t> pixels(w * h);
    for (auto& p : pixels) p = static_cast<uint8_t>(random() % 256);
    // 256 colours need a minimum code size of 8.
    auto gif = GifBuilder(w, h, palette).Image(0, 0, w, h, pixels, false, {}, 8).Done();
    ASSERT_EQ(ParseOwn(gif), kErrNone);
    EXPECT_EQ(Draw(0, w, h, true), Expected(pixels, palette, true));
    EXPECT_EQ(Draw(0, w, h, false), Expected(pixels, palette, false));
    // Long runs: strings that the decoder meets before it has defined them.
    std::vector<uint8_t> runs(w * h);
    // Runs of 37 pixels do not line up with rows of 200, so they cross row ends and the decoder
    // has to carry strings from one row to the next.
    for (int i = 0; i < w * h; ++i) runs[i] = static_cast<uint8_t>((i / 37) % 3);
    gif = GifBuilder(w, h, palette).Image(0, 0, w, h, runs, false, {}, 8).Done();
    ASSERT_EQ(ParseOwn(gif), kErrNone);
    EXPECT_EQ(Draw(0, w, h), Expected(runs, palette));
}

TEST(GifDraw, InterlacedFrameDrawsEachRowInItsPlace) {
    // 19 rows give the four passes 3, 2, 5 and 9 rows, so none is empty and the height is no
    // multiple of 8.
    const int w = 3, h = 19;
    std::vector<uint8_t> pixels(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixels[y * w + x] = static_cast<uint8_t>((y * 5 + x) % 4);
    auto gif = GifBuilder(w, h, kPalette).Image(0, 0, w, h, pixels, true).Done();
    ASSERT_EQ(ParseOwn(gif), kErrNone);
    EXPECT_EQ(Draw(0, w, h), Expected(pixels, kPalette));
    // Scaled to twice the height, every row is drawn twice.
    std::vector<uint8_t> doubled;
    // y / 2 is the source row that DrawFrame's row map should pick for destination row y.
    for (int y = 0; y < 2 * h; ++y)
        doubled.insert(doubled.end(), pixels.begin() + (y / 2) * w, pixels.begin() + (y / 2 + 1) * w);
    EXPECT_EQ(Draw(0, w, 2 * h), Expected(doubled, kPalette));
}

TEST(GifDraw, TransparencyColourCountAndMinimumCodeSize) {
    // Local table of two entries; index 2 and 3 are past it and draw the background colour.
    const std::vector<Rgb> local = {{10, 20, 30}, {40, 50, 60}};
    // The global table has four colours and the local one two, so falling back to the global table
    // would show up as wrong colours for indices 2 and 3.
    auto gif =
        GifBuilder(4, 1, kPalette).Control(1, 0, 1).Image(0, 0, 4, 1, {0, 1, 2, 3}, false, local).Done();
    ASSERT_EQ(ParseOwn(gif), kErrNone);
    // Must come before the draw, since DrawFrame copies the background into its palette.
    Decoder().SetBackground(0x1234);
    EXPECT_EQ(Draw(0, 4, 1), (std::vector<uint16_t>{To565(local[0]), 0xBEEF, 0x1234, 0x1234}));
    // Reset leaves the background alone, so it is put back for the tests that follow.
    Decoder().SetBackground(0);
    // A minimum code size byte of 0 takes the global table's size bits (2 for four colours).
    gif = GifBuilder(4, 1, kPalette).Image(0, 0, 4, 1, {3, 2, 1, 0}, false, {}, 2, 0).Done();
    ASSERT_EQ(ParseOwn(gif), kErrNone);
    EXPECT_EQ(Draw(0, 4, 1), Expected({3, 2, 1, 0}, kPalette));
}

TEST(GifDraw, BadArgumentsAndRegions) {
    auto gif = GifBuilder(4, 2, kPalette).Image(0, 0, 4, 2, {0, 1, 2, 3, 3, 2, 1, 0}).Done();
    ASSERT_EQ(ParseOwn(gif), kErrNone);
    uint16_t out[8] = {};
    // Index past the end, null destination, inverted columns, inverted rows, a region wider than
    // the frame, and one valid single pixel.
    struct Case {
        int index;
        uint16_t* dest;
        int sl, st, sr, sb;
        uint16_t error;
    } cases[] = {
        {1, out, 0, 0, 4, 2, kErrArgument}, {0, nullptr, 0, 0, 4, 2, kErrArgument},
        {0, out, 3, 0, 2, 2, kErrArgument}, {0, out, 0, 2, 4, 1, kErrArgument},
        {0, out, 0, 0, 5, 2, kErrOutside},  {0, out, 1, 1, 2, 2, kErrNone},
    };
    for (const Case& c : cases) {
        // Parsing again clears the error left by the previous case; without it the last case would
        // report that error instead of kErrNone.
        ParseOwn(gif);
        EXPECT_EQ(Decoder().DrawFrame(c.index, c.dest, 1, 1, 0, c.sl, c.st, c.sr, c.sb, true), c.error)
            << c.index << " " << c.sl << "," << c.st << "," << c.sr << "," << c.sb;
    }
    // The refused cases write nothing, so this comes from the last one: column 1 of row 1, which
    // holds index 2.
    EXPECT_EQ(out[0], To565(kPalette[2]));
}

TEST(GifDraw, LyingDataGivesAClearErrorOrAPartialFrame) {
    // A frame whose data ends early keeps the rows it has and reports nothing.
    auto shortData = GifBuilder(2, 2, kPalette).Image(0, 0, 2, 2, {0, 1}).Done();
    // Parse follows the block lengths and does not count pixels, so two pixels for a frame of four
    // pass.
    ASSERT_EQ(ParseOwn(shortData), kErrNone);
    auto partial = Draw(0, 2, 2);
    EXPECT_EQ(partial[0], To565(kPalette[0]));
    EXPECT_EQ(partial[1], To565(kPalette[1]));
    // A code the table does not hold yet: codes 7 after clear (min 2) at 3 bits.
    auto corrupt = GifBuilder(2, 1, kPalette)
                       .Raw({0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 2, 0x3C, 0x00, 0, ';'})
                       .Done(false);
    // Parse succeeds because it skips the image data undecoded. Byte 0x3C yields code 4, the
    // clear, and then 7, while the first free entry is 6 and there is no previous string.
    ASSERT_EQ(ParseOwn(corrupt), kErrNone);
    uint16_t out[2] = {};
    EXPECT_EQ(Decoder().DrawFrame(0, out, 2, 1, 0, 0, 0, 2, 1, true), kErrCorruptCode);
    // A descriptor wider than any screen is refused when drawn, not read past the row.
    auto wide = GifBuilder(2, 1, kPalette).Image(0, 0, 2000, 1, std::vector<uint8_t>(2000, 1)).Done();
    ASSERT_EQ(ParseOwn(wide), kErrNone);
    std::vector<uint16_t> row(2000);
    // The destination is narrower than the frame; the refusal comes from the frame's own width,
    // which decides how much of row_ is filled.
    EXPECT_EQ(Decoder().DrawFrame(0, row.data(), 1000, 1, 0, 0, 0, 2000, 1, true), kErrSize);
    // The image object refuses to play it.
    ASSERT_EQ(LoadAndParse(wide), kErrNone);
    std::vector<uint16_t> fb(16), bb(16);
    EXPECT_EQ(AnimationImage().StartPlayback(fb.data(), bb.data(), 4, 4, 0, 0, 0, 4, 4, true, false, 10, 0),
              kErrSize);
}

TEST(GifParse, FramesPastTheTableAreIgnored) {
    GifBuilder builder(1, 1, kPalette);
    // Each frame has its own control block, and the five extra ones must be walked without ending
    // in an error.
    for (int i = 0; i < kMaxFrames + 5; ++i) builder.Control(1, 1).Image(0, 0, 1, 1, {uint8_t(i % 4)});
    auto gif = builder.Done();
    ASSERT_EQ(ParseOwn(gif), kErrNone);
    EXPECT_EQ(Decoder().GetFrameCount(), kMaxFrames);
    // Guards the capacity: lowering kMaxFrames below 85 fails here.
    EXPECT_GE(kMaxFrames, 85);
}

}  // namespace
}  // namespace qor_animation
