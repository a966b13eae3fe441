// Runs the fuzz target over the malformed PNGs of the shared test data, and over the PngSuite as
// seeds that reach the reader's rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "handset/testing/handset_test.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

int RunFolder(const std::string& folder) {
    int inputs = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream file(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
        ++inputs;
    }
    return inputs;
}

TEST(PngFuzzSeeds, EveryMalformedFileRunsClean) {
    HS_REQUIRE_TESTDATA("png-malformed");
    EXPECT_GT(RunFolder(hs::testing::TestDataDir() + "/png-malformed"), 0);
}

TEST(PngFuzzSeeds, EveryPngSuiteFileRunsClean) {
    HS_REQUIRE_TESTDATA("pngsuite");
    EXPECT_GT(RunFolder(hs::testing::TestDataDir() + "/pngsuite"), 0);
}

TEST(PngFuzzSeeds, EmptyAndTruncatedInputsRunClean) {
    const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (size_t size = 0; size <= sizeof signature; ++size)
        EXPECT_EQ(LLVMFuzzerTestOneInput(signature, size), 0);
}

}  // namespace
