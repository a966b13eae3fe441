// The document control's fuzz target over its seed pages.
#include <gtest/gtest.h>

#include "handset/testing/fuzz_seeds.h"

TEST(HtmlFuzzSeeds, EverySeedPageRunsClean) {
    EXPECT_GT(hs::testing::RunFuzzTargetOver(HTMLDOC_FUZZ_SEEDS), 0);
}
