// GetIndicatorInfo: the thumb's offset and length in 24.8 fixed point.
#include <gtest/gtest.h>

#include <climits>

#include "QorScroll.h"

namespace {

TEST(IndicatorTest, OffsetAndLength) {
    struct Case {
        int content, view, position;
        int offset, length;
    } cases[] = {
        {1000, 100, 0, 0, 10},
        {1000, 100, 450, 45, 10},
        {1000, 100, 900, 90, 10},   // at the end
        {1000, 150, 0, 0, 22},      // 22.5 truncated
        {1000, 150, 7, 1, 22},      // 1.05 truncated
        {1000, 150, 6, 0, 22},      // 0.9 truncated
        {1000, 100, -50, 0, 5},     // before the start the thumb shrinks at the start
        {1000, 100, -200, 0, 0},    // ... down to nothing
        {1000, 100, 950, 95, 5},    // past the end it shrinks at the end
        {1000, 100, 5000, 100, 0},  // ... down to nothing
        {101, 100, 0, 0, 99},       // a thumb nearly the view's size
        {101, 100, 1, 1, 99},
        {200, 0, 50, 0, 0},            // no view, no thumb
        {1 << 20, 4000, 1000, 3, 15},  // view * view * 256 is beyond 32 bits
        {INT_MAX, 1000, INT_MAX - 1000, 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.content << " " << c.view << " " << c.position);
        int out[2] = {-7, -7};
        ASSERT_EQ(GetIndicatorInfo(c.content, c.view, c.position, out), S_OK);
        EXPECT_EQ(out[0], c.offset);
        EXPECT_EQ(out[1], c.length);
    }
}

TEST(IndicatorTest, RefusedInputLeavesTheOutputAlone) {
    struct Case {
        int content, view;
    } cases[] = {{100, 100}, {99, 100}, {0, 0}, {-5, -1}, {100, -10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.content << " " << c.view);
        int out[2] = {-7, -7};
        EXPECT_EQ(GetIndicatorInfo(c.content, c.view, 0, out), E_FAIL);
        EXPECT_EQ(out[0], -7);
        EXPECT_EQ(out[1], -7);
    }
    EXPECT_EQ(GetIndicatorInfo(1000, 100, 0, nullptr), E_FAIL);
}

}  // namespace
