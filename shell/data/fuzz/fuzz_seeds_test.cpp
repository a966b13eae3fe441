// Runs the mail bodies' fuzz target over its seeds and over every input that once broke it.
#include <gtest/gtest.h>

#include "handset/testing/fuzz_seeds.h"

TEST(MailBodyFuzzSeeds, EverySeedRunsClean) {
    EXPECT_GT(hs::testing::RunFuzzTargetOver(MAIL_BODY_FUZZ_SEEDS), 0);
}
