// The hold timer: a thread timer of the client's message loop that reports a press once the pen
// has rested for the hold time, and one owner shared by all objects of the module.
#include <gtest/gtest.h>

#include "scroll_test_support.h"

namespace {

using namespace scrolltest;

class HoldTimerTest : public ScrollFixture {
protected:
    static constexpr DWORD kStart = 5000;
    const POINT point_{20, 200};
};

TEST_F(HoldTimerTest, RestingPenIsPressedByTheTimerAndTappedOnRelease) {
    auto scroll = Make();
    Recorder recorder;
    scroll->Init(&Recorder::Proc, recorder.user());
    SetNow(kStart);
    scroll->OnPenDown(&point_);
    ASSERT_NE(scroll->hold_timer(), 0u);
    SetNow(kStart + 101);
    ASSERT_TRUE(PumpUntil([&] { return !recorder.events.empty(); }));
    EXPECT_EQ(recorder.events, (std::vector<Event>{{0, 0, 20, 200}}));
    EXPECT_EQ(scroll->hold_timer(), 0u);

    SetNow(kStart + 400);
    scroll->OnPenUp(&point_);
    EXPECT_EQ(recorder.events, (std::vector<Event>{{0, 0, 20, 200}, {1, 0, 20, 200}}));
}

TEST_F(HoldTimerTest, ATimerOnTheLastTickOfTheHoldTimeWaitsForTheRest) {
    auto scroll = Make();
    Recorder recorder;
    scroll->Init(&Recorder::Proc, recorder.user());
    SetNow(kStart);
    scroll->OnPenDown(&point_);
    const UINT_PTR first = scroll->hold_timer();
    // Exactly the hold time has passed when the timer fires: not yet a press.
    SetNow(kStart + 100);
    ASSERT_TRUE(PumpUntil([&] { return scroll->hold_timer() != first; }));
    EXPECT_NE(scroll->hold_timer(), 0u);
    EXPECT_TRUE(recorder.events.empty());

    SetNow(kStart + 101);
    ASSERT_TRUE(PumpUntil([&] { return !recorder.events.empty(); }));
    EXPECT_EQ(recorder.events, (std::vector<Event>{{0, 0, 20, 200}}));
}

TEST_F(HoldTimerTest, OnlyTheLatestPenDownGetsItsHoldTimer) {
    auto a = Make(), b = Make();
    Recorder ra, rb;
    a->Init(&Recorder::Proc, ra.user());
    b->Init(&Recorder::Proc, rb.user());
    SetNow(kStart);
    a->OnPenDown(&point_);
    b->OnPenDown(&point_);
    SetNow(kStart + 101);
    ASSERT_TRUE(PumpUntil([&] { return !rb.events.empty(); }));
    // a's timer is due first and found b as the owner.
    EXPECT_TRUE(ra.events.empty());
    EXPECT_EQ(rb.events.size(), 1u);
}

TEST_F(HoldTimerTest, DestroyingAnotherObjectKeepsTheRunningHoldTimer) {
    auto other = Make();
    auto scroll = Make();
    Recorder recorder;
    scroll->Init(&Recorder::Proc, recorder.user());
    SetNow(kStart);
    other->OnPenDown(&point_);
    scroll->OnPenDown(&point_);
    other.reset();
    SetNow(kStart + 101);
    EXPECT_TRUE(PumpUntil([&] { return !recorder.events.empty(); }));
    EXPECT_EQ(recorder.events, (std::vector<Event>{{0, 0, 20, 200}}));
}

}  // namespace
