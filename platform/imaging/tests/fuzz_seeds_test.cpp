// Runs the fuzz target over the PngSuite and the malformed PNGs, and over every format's
// signature cut short.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "handset/testing/handset_test.h"
#include "imaging_fixture.h"

// The entry point is defined elsewhere and linked in. It needs C linkage and exactly this
// signature to match libFuzzer's convention.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Feeds the regular files below the folder, subfolders included, to the fuzz target and returns
// how many there were. The trace names the file when one fails.
int RunFolder(const std::string& folder) {
    int inputs = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        imaging_test::Bytes bytes = imaging_test::ReadHostFile(entry.path().string());
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
        ++inputs;
    }
    return inputs;
}

TEST(ImagingFuzzSeeds, SuiteAndMalformedFilesRunClean) {
    HS_REQUIRE_TESTDATA("pngsuite");
    // The count must be above zero, or an empty folder would pass without running anything.
    EXPECT_GT(RunFolder(hs::testing::TestDataDir() + "/pngsuite"), 0);
    EXPECT_GT(RunFolder(hs::testing::TestDataDir() + "/png-malformed"), 0);
}

TEST(ImagingFuzzSeeds, SignaturesCutShortRunClean) {
    // The length is passed explicitly because the signatures contain zero bytes: taken as a C
    // string, the bitmap one would end after "BM".
    auto bytes = [](const char* text, size_t size) { return std::string(text, size); };
    const std::string signatures[] = {
        bytes("\x89PNG\r\n\x1A\n", 8),
        bytes("\xFF\xD8\xFF\xE0", 4),
        bytes("GIF89a\x08\x00\x06\x00\xF1\x00\x00", 13),
        bytes("BM\x00\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00\x00\x00", 18),
    };
    for (const std::string& s : signatures) {
        // Runs from the empty input up to the full signature, both included: 8 bytes make 9
        // inputs.
        for (size_t size = 0; size <= s.size(); ++size) {
            EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), size), 0);
        }
    }
}

}  // namespace
