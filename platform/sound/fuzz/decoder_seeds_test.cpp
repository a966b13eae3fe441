// The decoder's fuzz target over its seeds: the phone's ringtones.
#include <gtest/gtest.h>

#include "handset/testing/fuzz_seeds.h"

TEST(SoundDecoderFuzzSeeds, EveryRingtoneRunsClean) {
    EXPECT_EQ(hs::testing::RunFuzzTargetOver(SOUND_FUZZ_SEEDS "/Windows/Rings") +
                  hs::testing::RunFuzzTargetOver(SOUND_FUZZ_SEEDS "/My Documents/My Ringtones"),
              12);
}
