// The wallpaper's fuzz target over the default image's pictures and every format's signature cut
// short.
#include <gtest/gtest.h>

#include <string>

#include "handset/testing/fuzz_seeds.h"

namespace {

TEST(WallpaperFuzzSeeds, TheImagesPicturesAndSignaturesCutShortRunClean) {
    EXPECT_GT(hs::testing::RunFuzzTargetOver(WALLPAPER_SEEDS), 10);
    const std::string signatures[] = {
        std::string("\x89PNG\r\n\x1A\n", 8),
        std::string("\xFF\xD8\xFF\xE0", 4),
        std::string("GIF89a\x08\x00\x06\x00\xF1\x00\x00", 13),
        std::string("BM\x00\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00\x00\x00", 18),
    };
    for (const std::string& s : signatures) {
        for (size_t size = 0; size <= s.size(); ++size)
            EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), size), 0);
    }
}

}  // namespace
