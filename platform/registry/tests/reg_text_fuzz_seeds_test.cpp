// The .reg reader's fuzz target over the default image's files, each whole and cut short.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "handset/testing/fuzz_seeds.h"

TEST(RegTextFuzzSeeds, TheImagesFilesWholeAndCutShortRunClean) {
    EXPECT_GT(hs::testing::RunFuzzTargetOver(PELARA_SOURCE_DIR "/device/registry"), 0);
    std::ifstream in(PELARA_SOURCE_DIR "/device/registry/00-platform.reg", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    for (size_t size = 0; size < bytes.size(); size += 7)
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), size), 0);
}
