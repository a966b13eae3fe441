// Runs the .eml reader's fuzz target over its seeds (the image's mail).
#include <gtest/gtest.h>

#include "handset/testing/fuzz_seeds.h"

TEST(EmlFuzzSeeds, EverySeedRunsClean) {
    EXPECT_GT(hs::testing::RunFuzzTargetOver(EML_FUZZ_SEEDS), 0);
}
