// The terms label's fuzz target over its seeds.
#include <gtest/gtest.h>

#include "handset/testing/fuzz_seeds.h"

TEST(RichTextFuzzSeeds, EverySeedRunsClean) {
    EXPECT_GT(hs::testing::RunFuzzTargetOver(GEOTOS_FUZZ_SEEDS), 0);
}
