// Runs the packed-DIB fuzz target over this program's pictures cut short and with bytes changed.
#include <random>

#include "gdi_test_support.h"
#include "handset/host/modules.h"
#include "resources_test_ids.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<uint8_t> Resource(int type, int id) {
    const void* data = nullptr;
    DWORD size = 0;
    EXPECT_TRUE(
        hs::modules::FindResourceData(nullptr, MAKEINTRESOURCE(type), MAKEINTRESOURCE(id), &data, &size));
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

// Each input in a buffer of its own size, so that the sanitizers see any read past its end.
void RunTarget(const std::vector<uint8_t>& input) {
    std::vector<uint8_t> exact(input);
    LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
}

}  // namespace

TEST(PackedDibFuzzSeeds, TruncatedAndChangedPicturesRunClean) {
    std::vector<std::vector<uint8_t>> seeds = {Resource(2, IDB_PALETTE8), Resource(2, IDB_RGB565),
                                               Resource(2, IDB_MONO)};
    for (int id = 1; id <= 3; ++id) seeds.push_back(Resource(3, id));  // the icon group's images
    // A bit-field header of 41 bytes: too short to hold the masks it claims.
    seeds.push_back({0x29, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0x10, 0, 3, 0, 0, 0, 0,
                     0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    0, 0, 0, 0, 0});
    std::mt19937 rng(9);
    for (const auto& seed : seeds) {
        ASSERT_FALSE(seed.empty());
        for (size_t size = 0; size <= seed.size(); ++size)
            RunTarget(std::vector<uint8_t>(seed.begin(), seed.begin() + ptrdiff_t(size)));
        for (int round = 0; round < 300; ++round) {
            std::vector<uint8_t> changed = seed;
            for (int k = 0; k < 4; ++k) changed[rng() % changed.size()] = uint8_t(rng());
            RunTarget(changed);
        }
    }
}
