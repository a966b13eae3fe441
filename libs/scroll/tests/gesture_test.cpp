// Pen strokes and the events they give: taps, pans, flicks, the pan filter, the flick thresholds,
// the velocity with its clamps and the reversal at lift-off.
#include <gtest/gtest.h>

#include "scroll_test_support.h"

namespace {

using namespace scrolltest;
using qorscroll::DefaultSettings;
using qorscroll::ScrollSettings;
using qorscroll::ScrollTracker;

constexpr Pen D = Pen::kDown, M = Pen::kMove, U = Pen::kUp;

// A stroke lists pen action, tick in ms and y. The 50 in the expected tap events is x, which the
// strokes leave to Feed.
struct StrokeCase {
    const char* name;
    std::vector<PenSample> stroke;
    std::vector<Event> events;
    bool whole;  // false: only the last events are compared
};

class GestureTest : public ScrollFixture {
protected:
    std::vector<Event> Run(const std::vector<PenSample>& stroke, const ScrollSettings& settings) {
        // The pan filter is module-wide, so without this the direction and count left by one
        // stroke could change which small moves of the next one pass.
        ScrollTracker::ResetModuleState();
        auto scroll = Make(settings);
        Recorder recorder;
        scroll->Init(&Recorder::Proc, recorder.user());
        Feed(scroll.get(), stroke);
        velocity = scroll->GetVelocity();
        return recorder.events;
    }
    void Check(const std::vector<StrokeCase>& cases, const ScrollSettings& settings) {
        for (const StrokeCase& c : cases) {
            SCOPED_TRACE(c.name);
            const std::vector<Event> got = Run(c.stroke, settings);
            if (c.whole) {
                EXPECT_EQ(got, c.events);
            } else {
                // The subtraction below needs at least that many events. A failed ASSERT leaves
                // Check, so the remaining cases are then not run.
                ASSERT_GE(got.size(), c.events.size());
                EXPECT_EQ(std::vector<Event>(got.end() - c.events.size(), got.end()), c.events);
            }
        }
    }
    float velocity = 0.0f;
};

// In the slow pan, a distance of 20 at 180 stays a press, while 50 at 150 is beyond 42 and reports
// 200 - 150 = 50. At release the first sample is dropped, and 80 pixels in 300 ms, about 0.27, is
// below the 0.4 a flick needs.
TEST_F(GestureTest, StrokesGiveTheseEvents) {
    // In the first filter case the moves to 155, 160 and 165 are held back and 170 reports -20 at
    // once. In the restart case 157 turns the direction, 154 to 145 are the four that count, and
    // the delta is 150 - 145 = 5. In the stroke that stopped, 195 is held back and 190 reports 10,
    // as it lies a full 10 from 200.
    const std::vector<StrokeCase> cases = {
        {"short tap", {{D, 0, 100}, {U, 50, 100}}, {{0, 0, 50, 100}, {1, 0, 50, 100}}, true},
        {"wobble below the pan distance is a tap at the newest point",
         {{D, 0, 100}, {M, 20, 110}, {U, 40, 120}},
         {{0, 0, 50, 120}, {1, 0, 50, 120}},
         true},
        {"release on the same y reports the stored point",
         {{D, 0, 100}, {M, 10, 103}, {U, 30, 103}},
         {{0, 0, 50, 103}, {1, 0, 50, 103}},
         true},
        {"slow pan ends without a flick",
         {{D, 0, 200}, {M, 100, 180}, {M, 200, 150}, {M, 300, 120}, {U, 400, 100}},
         {{2, 2, 0, 50}, {2, 2, 0, 30}, {2, 2, 0, 20}, {3, 0, 0, 0}},
         true},
        {"fast stroke up flicks",
         {{D, 0, 300}, {M, 10, 260}, {M, 20, 220}, {M, 30, 180}, {U, 40, 140}},
         {{2, 2, 0, 80}, {2, 2, 0, 40}, {2, 2, 0, 40}, {4, 1, 0, 0}},
         true},
        {"fast stroke down flicks the other way",
         {{D, 0, 100}, {M, 10, 140}, {M, 20, 180}, {M, 30, 220}, {U, 40, 260}},
         {{2, 2, 0, -80}, {2, 2, 0, -40}, {2, 2, 0, -40}, {4, 2, 0, 0}},
         true},
        {"fast stroke that stopped before lift-off is no flick",
         {{D, 0, 400}, {M, 10, 350}, {M, 20, 300}, {M, 30, 250}, {M, 40, 200}, {M, 100, 195}, {U, 200, 190}},
         {{2, 2, 0, 50}, {2, 2, 0, 50}, {2, 2, 0, 50}, {2, 2, 0, 50}, {2, 2, 0, 10}, {3, 0, 0, 0}},
         true},
        {"small pan moves pass once four keep one direction",
         {{D, 0, 100},
          {M, 10, 150},
          {M, 20, 155},
          {M, 30, 160},
          {M, 40, 165},
          {M, 50, 170},
          {M, 60, 175},
          {U, 300, 176}},
         {{2, 2, 0, -50}, {2, 2, 0, -20}, {2, 2, 0, -5}, {2, 2, 0, -1}, {3, 0, 0, 0}},
         true},
        {"a small move against the direction restarts the count",
         {{D, 0, 100},
          {M, 10, 150},
          {M, 20, 155},
          {M, 30, 160},
          {M, 40, 157},
          {M, 50, 154},
          {M, 60, 151},
          {M, 70, 148},
          {M, 80, 145},
          {U, 300, 144}},
         {{2, 2, 0, -50}, {2, 2, 0, 5}, {2, 2, 0, 1}, {3, 0, 0, 0}},
         true},
        {"full history spanning the flick span never flicks",
         Straight(11, 100, 10, 5),
         {{2, 2, 0, -10}, {3, 0, 0, 0}},
         false},
        {"one more sample beyond the span flicks",
         Straight(12, 100, 10, 5),
         {{2, 2, 0, -10}, {4, 2, 0, 0}},
         false},
        {"a stroke from y -1 counts that sample in its span",
         Straight(12, -1, 10, 5),
         {{2, 2, 0, -10}, {4, 2, 0, 0}},
         false},
    };
    // The flick span is 100 here. Eleven samples from 100 to 200 span exactly that with a full
    // history, so there is no flick; twelve reach 210. The stroke from -1 ends at 109 and spans
    // 110, while leaving out its first sample would make it 100 and no flick.
    Check(cases, DefaultSettings(480, 640));
}

TEST_F(GestureTest, FlickThresholdsByTheStrokesLastDirection) {
    // After the oldest sample is dropped, the late half runs at half the early half's speed.
    const std::vector<PenSample> down = {{D, 0, 100},  {M, 10, 130}, {M, 20, 160}, {M, 30, 190},
                                         {M, 40, 220}, {M, 60, 250}, {U, 80, 280}};
    // Mirroring keeps times and distances and turns only the direction, so the same ratio meets
    // the other threshold.
    std::vector<PenSample> up = down;
    for (PenSample& s : up) s.y = 500 - s.y;
    // The ratio is (60 / 40) / (90 / 30) = 1.5 / 3 = 0.5. A threshold of exactly 0.5 still flicks,
    // 0.6 does not, and the threshold of the other direction has no say.
    struct Case {
        double up_threshold, down_threshold;
        bool stroke_up;
        Event last;
    } cases[] = {
        {0.4, 0.4, false, {4, 2, 0, 0}}, {0.4, 0.5, false, {4, 2, 0, 0}}, {0.4, 0.6, false, {3, 0, 0, 0}},
        {0.6, 0.4, false, {4, 2, 0, 0}}, {0.6, 0.4, true, {3, 0, 0, 0}},  {0.4, 0.6, true, {4, 1, 0, 0}},
        {0.5, 0.6, true, {4, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "up " << c.up_threshold << " down " << c.down_threshold
                                        << (c.stroke_up ? " stroke up" : " stroke down"));
        ScrollSettings settings = DefaultSettings(480, 640);
        settings.flickup_threshold = c.up_threshold;
        settings.flickdown_threshold = c.down_threshold;
        const std::vector<Event> got = Run(c.stroke_up ? up : down, settings);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back(), c.last);
    }
}

TEST_F(GestureTest, VelocityClampsAndTheReverseDistance) {
    // After the first sample is dropped, 45 pixels in 105 ms times 2 is 0.86 and rises to 1.0; 90
    // in 90 ms gives 2.0; 120 in 30 ms gives 8 and is cut to 3.0. In the turning strokes, last
    // runs of 20, 90 and 40 meet reverse distances of 80, 80 and 30, so only the first keeps its
    // direction.
    struct Case {
        const char* name;
        std::vector<PenSample> stroke;
        ScrollSettings settings;
        float velocity;
    } cases[] = {
        {"slow flick is raised to the minimum", Straight(5, 300, -15, 35), DefaultSettings(480, 640), 1.0f},
        {"measured speed times the factor", Straight(5, 300, -30, 30), DefaultSettings(480, 640), 2.0f},
        {"fast flick is held at the maximum", Straight(5, 300, -40, 10), DefaultSettings(480, 640), 3.0f},
        {"small screen's maximum", Straight(5, 300, -40, 10), DefaultSettings(240, 320), 1.6f},
        {"downward flick is negative", Straight(5, 100, 40, 10), DefaultSettings(480, 640), -3.0f},
        {"a wobble within the reverse distance keeps the direction",
         {{D, 0, 400}, {M, 10, 340}, {M, 20, 280}, {M, 30, 220}, {M, 40, 160}, {U, 50, 180}},
         DefaultSettings(480, 640),
         3.0f},
        {"a reversal beyond the reverse distance turns the flick",
         {{D, 0, 400}, {M, 10, 340}, {M, 20, 280}, {M, 30, 220}, {M, 40, 160}, {U, 50, 250}},
         DefaultSettings(480, 640),
         -3.0f},
        {"the small screen's shorter reverse distance",
         {{D, 0, 400}, {M, 10, 340}, {M, 20, 280}, {M, 30, 220}, {M, 40, 160}, {U, 50, 200}},
         DefaultSettings(240, 320),
         -1.6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Event> got = Run(c.stroke, c.settings);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back().event, 4);
        EXPECT_EQ(got.back().direction, c.velocity > 0 ? 1 : 2);
        EXPECT_FLOAT_EQ(velocity, c.velocity);
    }
}

TEST_F(GestureTest, SameYChangesNothingAndTheHistoryKeepsTen) {
    auto scroll = Make();
    Recorder recorder;
    scroll->Init(&Recorder::Proc, recorder.user());
    POINT p{5, 100};
    scroll->OnPenDown(&p);
    p.y = 130;
    scroll->OnPenMove(&p);
    EXPECT_EQ(scroll->moved(), 30);
    p.x = 99;  // only y counts
    scroll->OnPenMove(&p);
    EXPECT_EQ(scroll->history().size(), 2);
    EXPECT_EQ(scroll->history().newest().x, 5);
    EXPECT_EQ(scroll->moved(), 30);

    // Each step of one pixel changes y and is stored. The press at 100 drops out of the history,
    // yet moved() still counts from it: 143 - 100 = 43.
    for (int i = 1; i <= 13; ++i) {
        p.y = 130 + i;
        scroll->OnPenMove(&p);
    }
    // 15 samples went in; the last 10 stay, oldest first.
    ASSERT_EQ(scroll->history().size(), 10);
    EXPECT_EQ(scroll->history().oldest().y, 134);
    EXPECT_EQ(scroll->history().newest().y, 143);
    EXPECT_EQ(scroll->moved(), 43);
}

TEST_F(GestureTest, TouchDuringAFlickCatchesItWithoutAPress) {
    auto scroll = Make();
    Recorder recorder;
    scroll->Init(&Recorder::Proc, recorder.user());
    Feed(scroll.get(), Straight(5, 300, -40, 10));
    ASSERT_TRUE(scroll->IsFlicking());
    // PenDown returns before its timer code when it catches a flick, so the id seen here must
    // still be there afterwards.
    const UINT_PTR timer = scroll->hold_timer();
    recorder.events.clear();

    const POINT p{50, 200};
    scroll->OnPenDown(&p);
    EXPECT_EQ(scroll->state(), ScrollTracker::kPanning);
    EXPECT_FALSE(scroll->IsFlicking());
    EXPECT_EQ(scroll->hold_timer(), timer);  // no new hold timer
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_FLOAT_EQ(scroll->GetVelocity(), 0.0f);
}

// The shell's tab strip runs the whole glide inside the flick event.
struct GlideClient {
    IQorScroll* scroll = nullptr;
    std::vector<int> positions;
    static int Proc(int event, int, int, int, DWORD_PTR user) {
        auto* self = reinterpret_cast<GlideClient*>(user);
        if (event != 4) return 0;
        // Runs inside the pen-up call: the range puts the start at 1000, and Flick starts the
        // physics from there with the velocity computed just before this event.
        self->scroll->SetScrollRange(10000, 100, 1000);
        self->scroll->Flick(self->scroll->GetVelocity());
        // Set to 7 so that the check below shows x being written as 0.
        POINT p{7, 7};
        for (;;) {
            SetNow(NowTick() + 16);
            if (!self->scroll->GetNextScrollPos(&p)) break;
            EXPECT_EQ(p.x, 0);
            self->positions.push_back(p.y);
        }
        return 0;
    }
};

TEST_F(GestureTest, AFlickGlidesInsideItsEventAndEndsIdle) {
    auto scroll = Make();
    GlideClient client;
    client.scroll = scroll.get();
    scroll->Init(&GlideClient::Proc, reinterpret_cast<DWORD_PTR>(&client));
    Feed(scroll.get(), Straight(5, 300, -40, 10));
    // 3.0 from the stroke, run at the physics' cap of 2.6: 123 steps of 16 ms.
    ASSERT_EQ(client.positions.size(), 123u);
    // 1000 + 2.6 * (1 - 0.998^16) / 0.002002 is about 1040.9, truncated. After 123 steps, 1968 ms,
    // the speed is 2.6 * 0.998^1968, about 0.0506; one step later it is about 0.049, under the
    // stop speed of 0.05.
    EXPECT_EQ(client.positions.front(), 1040);
    EXPECT_EQ(client.positions.back(), 2273);
    EXPECT_FALSE(scroll->IsFlicking());
    // The step that ended the glide set the state to idle inside the event, and the pen-up call
    // that raised the event leaves it so.
    EXPECT_EQ(scroll->state(), ScrollTracker::kIdle);
    POINT p{};
    EXPECT_FALSE(scroll->GetNextScrollPos(&p));
}

TEST_F(GestureTest, MissingPointsAreRefused) {
    auto scroll = Make();
    EXPECT_EQ(scroll->OnPenDown(nullptr), E_INVALIDARG);
    EXPECT_EQ(scroll->OnPenMove(nullptr), E_INVALIDARG);
    EXPECT_EQ(scroll->OnPenUp(nullptr), E_INVALIDARG);
    EXPECT_FALSE(scroll->GetNextScrollPos(nullptr));
    // A refused call must not reach the tracker: PenDown would have left a pressed state, a stored
    // sample and released() false.
    EXPECT_EQ(scroll->state(), ScrollTracker::kIdle);
    EXPECT_TRUE(scroll->history().empty());
    EXPECT_TRUE(scroll->released());
}

}  // namespace
