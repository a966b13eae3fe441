// The resource readers' fuzz target over a module's resource section and its file, whole, cut
// short and with bytes changed.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "../elf_section.h"
#include "../resource_blob.h"
#include "handset/host/modules.h"

// The entry point that libFuzzer calls, declared here so that an ordinary test can run it on
// chosen input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

TEST(ResourcesFuzzSeeds, AModulesSectionWholeCutAndChangedRunsClean) {
    std::string path;
    ASSERT_TRUE(hs::modules::ResolveProgram(L"ModTest.dll", &path));
    std::vector<unsigned char> section;
    ASSERT_EQ(hs::modules::ReadElfSection(path, hs::modules::kResourceSection, &section), 0u);
    ASSERT_FALSE(section.empty());
    // Cuts the section at 0, 3, 6 and so on, so that the end falls inside headers, names and data
    // in turn.
    for (size_t size = 0; size <= section.size(); size += 3)
        EXPECT_EQ(LLVMFuzzerTestOneInput(section.data(), size), 0);
    // A fixed seed repeats the same changes on each run. Every round changes up to three bytes of
    // a fresh copy, so damage does not pile up.
    std::mt19937 rng(5);
    for (int round = 0; round < 200; ++round) {
        std::vector<unsigned char> changed = section;
        for (int k = 0; k < 3; ++k) changed[rng() % changed.size()] = static_cast<unsigned char>(rng());
        EXPECT_EQ(LLVMFuzzerTestOneInput(changed.data(), changed.size()), 0);
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The same target also gets the module file itself, from empty over its first bytes to the
    // whole.
    for (size_t size : {size_t(0), size_t(16), size_t(64), size_t(200), file.size() / 2, file.size()})
        EXPECT_EQ(LLVMFuzzerTestOneInput(file.data(), size), 0);
}
