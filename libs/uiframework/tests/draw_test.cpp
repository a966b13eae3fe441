#include <gtest/gtest.h>

#include "qfwDraw.h"

TEST(Blend565, Ends) {
    WORD white = 0xFFFF, black = 0;
    WORD c = white;
    Blend565(&c, &black, 16, nullptr);
    EXPECT_EQ(c, 0x7BEF);
}
