// The privacy prompt's fuzz target over its seeds.
#include <gtest/gtest.h>

#include "handset/testing/fuzz_seeds.h"

TEST(PromptFuzzSeeds, EverySeedRunsClean) {
    EXPECT_GT(hs::testing::RunFuzzTargetOver(GPSSHIELD_FUZZ_SEEDS), 0);
}
