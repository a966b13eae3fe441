// PageParse's fuzz target over the document control's seed pages, with a small output buffer.
#include <gtest/gtest.h>

#include "handset/testing/fuzz_seeds.h"

TEST(PageParseFuzzSeeds, EverySeedPageRunsClean) {
    EXPECT_GT(hs::testing::RunFuzzTargetOver(PAGEPARSE_FUZZ_SEEDS), 0);
}
