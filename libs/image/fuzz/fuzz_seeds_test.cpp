// Runs the fuzz target over the malformed PNGs of the shared test data, and over the PngSuite as
// seeds that reach the reader's rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "handset/testing/fuzz_seeds.h"
#include "handset/testing/handset_test.h"

namespace {

TEST(PngFuzzSeeds, EveryMalformedFileRunsClean) {
    HS_REQUIRE_TESTDATA("png-malformed");
    EXPECT_GT(hs::testing::RunFuzzTargetOver(hs::testing::TestDataDir() + "/png-malformed"), 0);
}

TEST(PngFuzzSeeds, EveryPngSuiteFileRunsClean) {
    HS_REQUIRE_TESTDATA("pngsuite");
    EXPECT_GT(hs::testing::RunFuzzTargetOver(hs::testing::TestDataDir() + "/pngsuite"), 0);
}

TEST(PngFuzzSeeds, EmptyAndTruncatedInputsRunClean) {
    const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (size_t size = 0; size <= sizeof signature; ++size)
        EXPECT_EQ(LLVMFuzzerTestOneInput(signature, size), 0);
}

}  // namespace
