// Runs a mail bodies' fuzz target over its seeds, every input that once broke it, and the image's mail.
#include <gtest/gtest.h>

#include "handset/testing/fuzz_seeds.h"

// The suite's name is the target's (FUZZ_SEEDS_SUITE).
TEST(FUZZ_SEEDS_SUITE, EverySeedRunsClean) {
    EXPECT_GT(hs::testing::RunFuzzTargetOver(MAIL_BODY_FUZZ_SEEDS), 0);
    EXPECT_GT(hs::testing::RunFuzzTargetOver(MAIL_CORPUS_SEEDS), 0);
}
