// Runs the fuzz target over its seeds and over every input that once broke the parser.
#include <gtest/gtest.h>

#include "handset/testing/fuzz_seeds.h"

TEST(XmlFuzzSeeds, EverySeedRunsClean) {
    EXPECT_GT(hs::testing::RunFuzzTargetOver(QORXML_FUZZ_SEEDS), 0);
}
