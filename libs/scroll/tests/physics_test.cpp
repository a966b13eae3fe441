// "A fling of v lands at x": the physics object stepped every 16 ms of a clock set by hand.
#include <gtest/gtest.h>

#include <vector>

#include "scroll_physics.h"
#include "scroll_test_support.h"

namespace {

using namespace scrolltest;
using qorscroll::ScrollPhysics;

constexpr DWORD kFrame = 16;

struct Glide {
    std::vector<int> positions;
    int bounce_started = -1;  // index of the first position output while bouncing back
};

class PhysicsTest : public ScrollFixture {
protected:
    ScrollPhysics physics{nullptr, ScrollPhysics::kDefaultFriction, ScrollPhysics::kDefaultSpeedCap};

    Glide Run(double velocity) {
        Glide glide;
        physics.Fling(velocity);
        int position = 0;
        for (int i = 0; i < 1000; ++i) {
            SetNow(NowTick() + kFrame);
            if (!physics.Step(&position)) break;
            if (physics.IsBouncingBack() && glide.bounce_started < 0) glide.bounce_started = i;
            glide.positions.push_back(position);
        }
        return glide;
    }
};

TEST_F(PhysicsTest, FlingsLandHere) {
    struct Case {
        const char* name;
        int content, view, position;
        double velocity;
        BOOL start_bounce, end_bounce;
        std::vector<int> first;
        size_t steps;
        int last;
    } cases[] = {
        {"forward decays and stops", 10000, 100, 1000, 1.0, TRUE, TRUE, {1015, 1030, 1045}, 94, 1474},
        {"backward decays and stops", 10000, 100, 1000, -1.0, TRUE, TRUE, {984, 969, 954}, 94, 525},
        {"above the cap runs at the cap", 10000, 100, 1000, 5.0, TRUE, TRUE, {1040, 1080, 1118}, 123, 2273},
        {"at the cap", 10000, 100, 1000, 2.6, TRUE, TRUE, {1040, 1080, 1118}, 123, 2273},
        {"below minus the cap", 10000, 100, 5000, -5.0, TRUE, TRUE, {4959, 4919, 4881}, 123, 3726},
        {"past the end springs back onto it", 1000, 100, 850, 2.0, TRUE, TRUE, {881, 911, 941}, 28, 900},
        {"past the start springs back onto it", 1000, 100, 50, -2.0, TRUE, TRUE, {18, -11, -41}, 28, 0},
        {"started before the start comes back", 1000, 100, -60, 1.0, TRUE, TRUE, {-60, -56, -53}, 26, 0},
        {"started past the end comes back", 1000, 100, 950, -1.0, TRUE, TRUE, {950, 947, 944}, 26, 900},
        {"content smaller than the view returns to 0", 50, 100, 30, 1.0, TRUE, TRUE, {30, 25, 20}, 9, 0},
        {"end bounce off stops at the end", 1000, 100, 850, 1.0, TRUE, FALSE, {865, 880, 895}, 4, 900},
        {"start bounce off stops at the start", 1000, 100, 50, -1.0, FALSE, TRUE, {34, 19, 4}, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        physics.SetRange(c.content, c.view, c.position);
        physics.SetStartBounce(c.start_bounce);
        physics.SetEndBounce(c.end_bounce);
        const Glide glide = Run(c.velocity);
        ASSERT_EQ(glide.positions.size(), c.steps);
        EXPECT_EQ(std::vector<int>(glide.positions.begin(), glide.positions.begin() + 3), c.first);
        EXPECT_EQ(glide.positions.back(), c.last);
        EXPECT_FALSE(physics.IsBouncingBack());
        if (!c.end_bounce) {
            for (int p : glide.positions) EXPECT_LE(p, c.content - c.view);
        }
    }
}

// Worked out on paper from the decay law, not read back from the code:
//   b = 1 - 0.002 = 0.998, ln b = -0.0020020027, p(t) = 2000 + 0.5 (b^t - 1) / ln b
//   p(16) = 2000 + 0.5 * 15.7465 = 2007.87 -> 2007;  p(32) = 2000 + 0.5 * 30.9965 = 2015.50 -> 2015.
// Frame k (t = 16k) ends the motion when its speed, (p(16k) - p(16k - 16)) / 16
// = 0.5 b^(16k - 16) (b^16 - 1) / (16 ln b), is 0.05 or less: b^(16k - 16) <= 0.1016, so
// 16(k - 1) >= ln 0.1016 / ln b = 1142.2, k - 1 >= 71.39. Frame 72 still moves (b^1136 = 0.1029);
// frame 73 ends it. 72 positions, the last p(1152) = 2000 + 0.5 (0.09963 - 1) / ln b = 2224.87 -> 2224.
TEST_F(PhysicsTest, AFlingFollowsTheDecayLawWorkedOutByHand) {
    physics.SetRange(10000, 100, 2000);
    const Glide glide = Run(0.5);
    ASSERT_EQ(glide.positions.size(), 72u);
    EXPECT_EQ(glide.positions[0], 2007);
    EXPECT_EQ(glide.positions[1], 2015);
    EXPECT_EQ(glide.positions.back(), 2224);
}

TEST_F(PhysicsTest, ASpringBackTakesTheBounceTime) {
    physics.SetRange(1000, 100, 850);
    const Glide glide = Run(2.0);
    // 941 is more than 20 past the end of 900: the spring-back starts there and lands 400 ms later.
    ASSERT_EQ(glide.bounce_started, 2);
    EXPECT_EQ(glide.positions[2], 941);
    EXPECT_EQ((glide.positions.size() - 1 - glide.bounce_started) * kFrame, 400u);
    for (size_t i = 3; i < glide.positions.size(); ++i) EXPECT_LE(glide.positions[i], glide.positions[i - 1]);
}

TEST_F(PhysicsTest, StepsWithinOneMillisecondGoOn) {
    physics.SetRange(10000, 100, 1000);
    physics.Fling(0.06);
    int position = 0;
    SetNow(NowTick() + 500);
    ASSERT_TRUE(physics.Step(&position));
    // Same tick: the speed reads as 10.0, however slow the motion has become.
    EXPECT_TRUE(physics.Step(&position));
}

TEST_F(PhysicsTest, UnusableTuningIsRefused) {
    for (double friction : {0.0, -0.5, 1.0, 3.0}) {
        physics.SetFriction(friction);
        EXPECT_DOUBLE_EQ(physics.GetFriction(), 0.002) << friction;
    }
    physics.SetFriction(0.004);
    EXPECT_DOUBLE_EQ(physics.GetFriction(), 0.004);
    physics.SetBounceTime(0);
    EXPECT_EQ(physics.GetBounceTime(), 400);
    physics.SetOverscroll(-1);
    EXPECT_EQ(physics.GetOverscroll(), 20);

    // With friction 0.004 the same fling travels half as far.
    physics.SetRange(10000, 100, 1000);
    const Glide glide = Run(1.0);
    EXPECT_EQ(glide.positions.back(), 1237);
}

}  // namespace
