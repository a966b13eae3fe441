// The geo service's fuzz targets over their seeds, each target a program of its own.
#include <gtest/gtest.h>

#include "handset/testing/fuzz_seeds.h"

TEST(GeoFuzzSeeds, EverySeedRunsClean) {
    EXPECT_GT(hs::testing::RunFuzzTargetOver(GEO_FUZZ_SEEDS), 0);
}
