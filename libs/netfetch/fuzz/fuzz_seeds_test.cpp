// The splitting fuzz target over its seeds and their cut forms, as a plain test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

TEST(NetFetchFuzzSeeds, EverySeedAndItsCutsRunClean) {
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(NETFETCH_FUZZ_SEEDS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> seed((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        for (size_t cut = 0; cut <= seed.size(); ++cut) LLVMFuzzerTestOneInput(seed.data(), cut);
        ++seeds;
    }
    EXPECT_GT(seeds, 0);
}

}  // namespace
