// The touch tracker: strokes classified into the gesture kinds, a flick's glide and bounce, and
// the spring-back of a position dragged past its range. The test handset's screen has 192 dpi, so
// S(n) is 2n: S(10) = 20, S(210) = 420 and the flick speed K is 0.7 pixels per millisecond.
#include <gtest/gtest.h>

#include <vector>

#include "frame/dpi.h"
#include "frame/gesture_event.h"

namespace {

DWORD g_now = 0;
DWORD Now() {
    return g_now;
}

class GestureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(GetVerticalDpi(), 192);
        ASSERT_EQ(GetHorizontalDpi(), 192);
        GestureEvent::SetTickSource(Now);
        g_now = 10000;
    }
    void TearDown() override { GestureEvent::SetTickSource(nullptr); }

    struct Point {
        DWORD t;
        int x, y;
    };
    // The first point is the pen-down, the last the pen-up.
    int Stroke(const std::vector<Point>& points) {
        GestureEvent tracker;
        g_now = 10000 + points.front().t;
        tracker.PenDown(points.front().x, points.front().y, FALSE);
        for (size_t i = 1; i + 1 < points.size(); ++i) {
            g_now = 10000 + points[i].t;
            tracker.PenMove(points[i].x, points[i].y, nullptr);
        }
        g_now = 10000 + points.back().t;
        return tracker.PenUp(points.back().x, points.back().y);
    }
    // A run of moves from (x, y) by (dx, dy) in 8 steps of `step` ms, after a pen-down `lead` ms
    // earlier at the same point.
    static std::vector<Point> Run(DWORD lead, int x, int y, int dx, int dy, DWORD step = 25) {
        std::vector<Point> points = {{0, x, y}, {lead, x, y}};
        for (int i = 1; i <= 8; ++i) points.push_back({lead + i * step, x + dx * i / 8, y + dy * i / 8});
        return points;
    }
};

TEST_F(GestureTest, StrokesAreClassifiedByTheirNewestSamples) {
    struct Case {
        const char* what;
        std::vector<Point> points;
        int kind;
    };
    const Case cases[] = {
        // 60 pixels in the last 200 ms of a 250 ms stroke: 0.3 px/ms against 0.13 x S(1) = 0.26.
        {"quick flick up", Run(50, 100, 400, 0, -60), kGestureFlickUp},
        {"the same stroke lasting 400 ms", Run(200, 100, 400, 0, -60), kGestureSlowFlickUp},
        {"quick flick down", Run(50, 100, 300, 4, 60), kGestureFlickDown},
        {"slow flick down", Run(400, 100, 300, 0, 60), kGestureSlowFlickDown},
        {"quick flick right", Run(50, 100, 300, 60, 10), kGestureFlickRight},
        {"quick flick left", Run(50, 300, 300, -60, -10), kGestureFlickLeft},
        {"slow flick left", Run(150, 300, 300, -60, 0), kGestureSlowFlickLeft},
        // tan 18 degrees is 0.325: 30 over 60 is too steep for a horizontal flick, so a move.
        {"steep horizontal stroke", Run(50, 100, 300, 60, 30), kGestureMoveRight},
        {"steep leftward stroke", Run(50, 300, 300, -60, 30), kGestureMoveLeft},
        // 40 pixels in 200 ms is 0.2 px/ms: too slow for a flick at 192 dpi.
        {"slow drag up", Run(50, 100, 400, 0, -40), kGestureMoveUp},
        {"slow drag down", Run(50, 100, 400, 0, 40), kGestureMoveDown},
        // The samples span 320 ms: no flick however fast.
        {"long window", Run(0, 100, 400, 0, -200, 40), kGestureMoveUp},
        {"within S(10) of the first point", Run(50, 100, 400, 15, -18, 40), kGestureTap},
        {"a tap", {{0, 100, 100}, {80, 100, 100}}, kGestureTap},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Stroke(c.points), c.kind);
    }
}

TEST_F(GestureTest, AFlickNearTheEndOvershootsAndBouncesBackInSteps) {
    GestureEvent tracker;
    // 100 pixels below the maximum: not far, so the target is the maximum + S(40).
    const int maximum = 1000;
    int position = 900;
    std::vector<int> steps;
    bool ended = false;
    for (DWORD t : {0u, 100u, 200u, 300u, 400u, 500u, 600u, 700u, 800u, 900u, 1000u}) {
        g_now = 10000 + t;
        int next = 0;
        ended = !tracker.GetNextFlickPos(position, &next, 0, maximum, kGestureFlickUp);
        if (ended) {
            EXPECT_EQ(next, position);
            break;
        }
        steps.push_back(next);
        position = next;
    }
    // First step S(10); K x t from the start; the target 1080 reached; then S(8) a step to the end.
    EXPECT_EQ(steps, (std::vector<int>{920, 970, 1040, 1080, 1064, 1048, 1032, 1016, 1000}));
    EXPECT_TRUE(ended);
}

TEST_F(GestureTest, AFlickFarFromTheEndTravelsItsRunAndStops) {
    GestureEvent tracker;
    std::vector<int> steps;
    int position = 3000;
    bool ended = false;
    for (DWORD t : {0u, 600u, 900u, 1200u, 1300u}) {
        g_now = 10000 + t;
        int next = 0;
        ended = !tracker.GetNextFlickPos(position, &next, 0, 5000, kGestureFlickDown);
        if (ended) break;
        steps.push_back(next);
        position = next;
    }
    EXPECT_TRUE(ended);
    // Down: S(210) at K, then S(50) eased out (sine[45] x 100 / 10000 = 70), S(260) in all.
    EXPECT_EQ(steps, (std::vector<int>{2980, 2580, 2510, 2480}));

    // Kinds outside the flicks and a range of 0 glide nowhere.
    int next = 0;
    EXPECT_FALSE(tracker.GetNextFlickPos(100, &next, 0, 5000, kGestureMoveUp));
    EXPECT_FALSE(tracker.GetNextFlickPos(100, &next, 0, 0, kGestureFlickUp));
    EXPECT_EQ(next, 100);
}

TEST_F(GestureTest, TheGlideNeverMovesBackBehindItsFirstStep) {
    GestureEvent tracker;
    int next = 0;
    ASSERT_TRUE(tracker.GetNextFlickPos(1000, &next, 0, 5000, kGestureFlickUp));
    EXPECT_EQ(next, 1020);
    g_now += 10;  // the clock curve is at 1007 here
    ASSERT_TRUE(tracker.GetNextFlickPos(next, &next, 0, 5000, kGestureFlickUp));
    EXPECT_EQ(next, 1020);
}

TEST_F(GestureTest, PenUpForgetsTheFlickSoTheNextOneStartsANewFlight) {
    GestureEvent tracker;
    int next = 0;
    ASSERT_TRUE(tracker.GetNextFlickPos(1000, &next, 0, 5000, kGestureFlickUp));
    g_now += 1500;
    tracker.PenDown(10, 10, FALSE);
    tracker.PenUp(10, 10);
    ASSERT_TRUE(tracker.GetNextFlickPos(2000, &next, 0, 5000, kGestureFlickDown));
    EXPECT_EQ(next, 1980);  // a first step again, from the new position
}

TEST_F(GestureTest, SpringBackReturnsToTheBoundItPassed) {
    GestureEvent tracker;
    int next = 0;
    // One pixel: a return of 0 ms gives the bound at once, and the next call ends it.
    EXPECT_TRUE(tracker.BounceBack(1001, &next, 0, 1000));
    EXPECT_EQ(next, 1000);
    EXPECT_FALSE(tracker.BounceBack(1000, &next, 0, 1000));
    EXPECT_FALSE(tracker.BounceBack(500, &next, 0, 1000));
    EXPECT_EQ(next, 500);

    // 200 pixels take 200 x 200 / S(204) = 98 ms, along the quarter sine.
    std::vector<int> steps;
    for (DWORD t : {0u, 49u, 98u}) {
        g_now = 20000 + t;
        ASSERT_TRUE(tracker.BounceBack(steps.empty() ? 1200 : steps.back(), &next, 0, 1000));
        steps.push_back(next);
    }
    EXPECT_EQ(steps, (std::vector<int>{1180, 1059, 1000}));
    // Below the minimum the return goes up to it.
    g_now = 30000;
    tracker.PenDown(0, 0, FALSE);
    ASSERT_TRUE(tracker.BounceBack(-100, &next, 0, 1000));
    EXPECT_EQ(next, -80);
}

TEST(Dpi, ScalesLengthsGivenAt96Dpi) {
    struct Case {
        int value, dpi, scaled;
    };
    for (Case c : {Case{10, 96, 10}, Case{10, 192, 20}, Case{210, 192, 420}, Case{1, 144, 2},
                   Case{-3, 144, -5}, Case{0, 192, 0}, Case{7, 120, 9}}) {
        EXPECT_EQ(ScaleByDpi(c.value, c.dpi), c.scaled) << c.value << " at " << c.dpi;
    }
    EXPECT_EQ(GetDisplayCaps(LOGPIXELSY), 192);
}

}  // namespace
