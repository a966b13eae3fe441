/*
 * Builds small GIFs in memory and checks the 565 pixels and error codes that come out of the image
 * object behind AnimationImage(). The calls go in the order Load, Parse, StartPlayback, then one
 * ShowNextFrame per step; the fixture bundles the first three with the pixel buffers. Time is the
 * tick handed to StartPlayback, so no test sleeps. The later tests work without the fixture's
 * set-up and cover scaling, refused arguments and the arithmetic of MapRect.
 */
#include <gtest/gtest.h>

#include "QorAnimation.h"
#include "gif_builder.h"

namespace qor_animation {
namespace {

using testing::GifBuilder;
using testing::Rgb;
using testing::To565;

const std::vector<Rgb> kPalette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
// These are computed from kPalette at start-up and must stay below it: such objects are
// initialised in the order of their definition.
const uint16_t R = To565(kPalette[0]), G = To565(kPalette[1]), B = To565(kPalette[2]), W = To565(kPalette[3]);
constexpr uint16_t kBg = 0x0841;

class Playback : public ::testing::Test {
protected:
    // Plays a 4 x 2 image unscaled at (0, 0) of a 4 x 2 screen with one spare pixel per row.
    void Start(const std::vector<uint8_t>& gif, bool loop = false, uint32_t tick = 10) {
        // The fixture keeps a copy, so the pointer given to Load stays valid while a test steps. A
        // failing ASSERT leaves only Start; the calling test goes on.
        gif_ = gif;
        CIAImage& image = AnimationImage();
        ASSERT_EQ(image.Load(gif_.data(), static_cast<uint32_t>(gif_.size())), kErrNone);
        ASSERT_EQ(image.Parse(), kErrNone);
        // Ten pixels are two rows of 4 + 1. The fill patterns match none of the colours used, so
        // an unwritten pixel shows.
        fb_.assign(10, 0xAAAA);
        bb_.assign(10, 0x5555);
        ASSERT_EQ(image.StartPlayback(fb_.data(), bb_.data(), 4, 2, 1, 0, 0, 4, 2, true, loop, tick, kBg),
                  kErrNone);
    }
    std::vector<uint16_t> Screen() const {
        return {fb_[0], fb_[1], fb_[2], fb_[3], fb_[5], fb_[6], fb_[7], fb_[8]};
    }
    uint16_t Step() {
        // The preset is neither 0 nor 1, so a step that leaves the count unwritten fails the
        // comparison.
        uint16_t loops = 0xFFFF;
        EXPECT_EQ(AnimationImage().ShowNextFrame(&loops), kErrNone);
        return loops;
    }
    std::vector<uint8_t> gif_;
    std::vector<uint16_t> fb_, bb_;
};

// Frame 0 fills the image red; frame 1 (disposal under test) draws the left half green, its right
// pixel of each row transparent; frame 2 draws the right column blue.
std::vector<uint8_t> Disposals(int disposal) {
    // No frame has a delay, so each step brings the next one.
    return GifBuilder(4, 2, kPalette)
        .Control(1, 0)
        .Image(0, 0, 4, 2, {0, 0, 0, 0, 0, 0, 0, 0})
        .Control(disposal, 0, 3)
        .Image(0, 0, 2, 2, {1, 3, 1, 3})
        .Control(1, 0)
        .Image(3, 0, 1, 2, {2, 2})
        .Done();
}

TEST_F(Playback, DisposalMethodsComposeTheNextFrame) {
    // The third picture shows how frame 1 was disposed of: 0 and 1 keep its green, 2 clears its
    // whole 2 x 2 rectangle, the transparent column included, and 3 brings back the red from
    // before.
    struct Case {
        int disposal;
        std::vector<uint16_t> third;
    } cases[] = {
        {0, {G, R, R, B, G, R, R, B}},
        {1, {G, R, R, B, G, R, R, B}},
        {2, {kBg, kBg, R, B, kBg, kBg, R, B}},
        {3, {R, R, R, B, R, R, R, B}},
    };
    for (const Case& c : cases) {
        Start(Disposals(c.disposal));
        Step();
        EXPECT_EQ(Screen(), std::vector<uint16_t>(8, R)) << c.disposal;
        EXPECT_EQ(fb_[4], 0xAAAA) << "spare pixels are not touched";
        Step();
        EXPECT_EQ(Screen(), (std::vector<uint16_t>{G, R, R, R, G, R, R, R})) << c.disposal;
        Step();
        EXPECT_EQ(Screen(), c.third) << c.disposal;
    }
}

TEST_F(Playback, PlaysOnceThenHoldsAndReportsTheLoop) {
    Start(Disposals(2));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Step(), 0);
    // One more step shows the last frame's disposal, then the loop is complete.
    EXPECT_EQ(Step(), 1);
    EXPECT_EQ(Screen(), (std::vector<uint16_t>{kBg, kBg, R, B, kBg, kBg, R, B}));
    auto held = fb_;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Step(), 1);
    EXPECT_EQ(fb_, held);
}

TEST_F(Playback, LoopingStartsOverFromTheBackground) {
    Start(Disposals(1), true);
    // Three steps for the frames and one for the end of the loop; the fifth draws frame 0 again,
    // which covers the green and blue.
    for (int i = 0; i < 4; ++i) Step();
    EXPECT_EQ(Step(), 1);
    EXPECT_EQ(Screen(), std::vector<uint16_t>(8, R));
}

TEST_F(Playback, DelaysPaceTheFrames) {
    // The delay of 3 is in hundredths of a second, so 30 ms, and each step moves the clock by 10.
    // Step two, at 20, is still red; step three, at 30, is green.
    auto gif = GifBuilder(4, 2, kPalette)
                   .Control(1, 3)
                   .Image(0, 0, 4, 2, std::vector<uint8_t>(8, 0))
                   .Control(1, 0)
                   .Image(0, 0, 4, 2, std::vector<uint8_t>(8, 1))
                   .Done();
    Start(gif, false, 10);
    Step();  // clock 10: frame 0, the next is due at 30
    EXPECT_EQ(Screen()[0], R);
    Step();
    EXPECT_EQ(Screen()[0], R);
    Step();
    EXPECT_EQ(Screen()[0], G);
}

TEST_F(Playback, ScalesTheImageIntoTheTargetRectangle) {
    // Each of the two source pixels becomes a 2 x 2 block. There are no spare pixels, so eight
    // pixels hold both rows.
    auto gif = GifBuilder(2, 1, kPalette).Image(0, 0, 2, 1, {0, 2}).Done();
    gif_ = gif;
    CIAImage& image = AnimationImage();
    ASSERT_EQ(image.Load(gif_.data(), static_cast<uint32_t>(gif_.size())), kErrNone);
    ASSERT_EQ(image.Parse(), kErrNone);
    std::vector<uint16_t> fb(8, 0xAAAA), bb(8);
    ASSERT_EQ(image.StartPlayback(fb.data(), bb.data(), 4, 2, 0, 0, 0, 4, 2, true, false, 10, kBg), kErrNone);
    ASSERT_EQ(image.ShowNextFrame(), kErrNone);
    EXPECT_EQ(fb, (std::vector<uint16_t>{R, R, B, B, R, R, B, B}));
}

TEST(PlaybackErrors, RefusedStarts) {
    auto gif = GifBuilder(2, 1, kPalette).Image(0, 0, 2, 1, {0, 1}).Done();
    uint16_t fb[4], bb[4];
    // Widths of 0 and 1281 are size errors; a null buffer or a target whose left equals its right
    // is an argument error. The last case shows that the same GIF does start.
    struct Case {
        uint16_t* fb;
        uint16_t* bb;
        int w, h, l, t, r, b;
        uint16_t error;
    } cases[] = {
        {nullptr, bb, 2, 2, 0, 0, 2, 2, kErrArgument}, {fb, nullptr, 2, 2, 0, 0, 2, 2, kErrArgument},
        {fb, bb, 0, 2, 0, 0, 2, 2, kErrSize},          {fb, bb, 1281, 2, 0, 0, 2, 2, kErrSize},
        {fb, bb, 2, 2, 2, 0, 2, 2, kErrArgument},      {fb, bb, 2, 2, 0, 0, 2, 2, kErrNone},
    };
    for (const Case& c : cases) {
        CIAImage& image = AnimationImage();
        ASSERT_EQ(image.Load(gif.data(), static_cast<uint32_t>(gif.size())), kErrNone);
        ASSERT_EQ(image.Parse(), kErrNone);
        EXPECT_EQ(image.StartPlayback(c.fb, c.bb, c.w, c.h, 0, c.l, c.t, c.r, c.b, true, false, 1, 0),
                  c.error);
    }
    // A kept error blocks the steps until the next load.
    CIAImage& image = AnimationImage();
    // Six bytes hold the signature but no screen size: Load takes them, Parse reports the error
    // and ShowNextFrame repeats it.
    EXPECT_EQ(image.Load(reinterpret_cast<const uint8_t*>("GIF89a"), 6), kErrNone);
    EXPECT_EQ(image.Parse(), kErrBadHeader);
    EXPECT_EQ(image.ShowNextFrame(), kErrBadHeader);
}

TEST(MapRect, ClipsAndScales) {
    using Rect = CIAImage::Rect;
    // The screen is 80 x 40, the image 100 x 50. In the third case the scale is 2, so rows 10 to
    // 30 land on 20 to 60; the screen ends at 40, which cuts the source bottom to 10 + 20 / 2 =
    // 20.
    struct Case {
        Rect target;
        Rect sub;
        Rect dest, source;
    } cases[] = {
        {{0, 0, 100, 50}, {0, 0, 100, 50}, {0, 0, 80, 40}, {0, 0, 80, 40}},  // whole image, cut to the screen
        {{-10, -5, 90, 45}, {0, 0, 100, 50}, {0, 0, 80, 40}, {10, 5, 90, 45}},      // clipped by the screen
        {{0, 0, 200, 100}, {10, 10, 20, 30}, {20, 20, 40, 40}, {10, 10, 20, 20}},   // 200 %, bottom cut
        {{30, 0, 130, 50}, {40, 10, 100, 30}, {70, 10, 80, 30}, {40, 10, 50, 30}},  // cut on the right
    };
    for (const Case& c : cases) {
        Rect dest{}, source{};
        CIAImage::MapRect(80, 40, c.target, 100, 50, c.sub, &dest, &source);
        EXPECT_EQ((std::vector<int>{dest.left, dest.top, dest.right, dest.bottom}),
                  (std::vector<int>{c.dest.left, c.dest.top, c.dest.right, c.dest.bottom}));
        EXPECT_EQ((std::vector<int>{source.left, source.top, source.right, source.bottom}),
                  (std::vector<int>{c.source.left, c.source.top, c.source.right, c.source.bottom}));
    }
}

}  // namespace
}  // namespace qor_animation
