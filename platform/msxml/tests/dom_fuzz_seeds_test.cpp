// The DOM's fuzz target over the XML parser's seeds (skins, declarations, entities, broken files).
#include <gtest/gtest.h>

#include "handset/testing/fuzz_seeds.h"

TEST(DomFuzzSeeds, EverySeedRunsClean) {
    EXPECT_GT(hs::testing::RunFuzzTargetOver(DOM_FUZZ_SEEDS), 0);
}
