// Runs the skin fuzz target over its seeds and over every input that once broke the loader.
#include <gtest/gtest.h>

#include "handset/testing/fuzz_seeds.h"

TEST(SkinFuzzSeeds, EverySeedRunsClean) {
    EXPECT_GT(hs::testing::RunFuzzTargetOver(QORFRAME_FUZZ_SEEDS), 0);
}
