// The fuzz target over its seeds and their cut and flipped forms, as a plain test.
#include <gtest/gtest.h>

#include "../tests/gif_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace qor_animation::testing {
namespace {

// Three kinds of input: one frame with a control block, two frames whose second covers the first,
// and a larger picture whose palette goes to Image instead of the constructor.
std::vector<std::vector<uint8_t>> Seeds() {
    const std::vector<Rgb> palette = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    std::vector<uint8_t> pixels(30 * 20);
    // i * 7 % 4 runs 0, 3, 2, 1 and repeats, so the indices stay inside the four-colour palette.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 % 4);
    return {
        GifBuilder(30, 20, palette).Control(2, 1, 3).Image(0, 0, 30, 20, pixels, true).Done(),
        GifBuilder(30, 20, palette)
            .Image(5, 5, 10, 10, std::vector<uint8_t>(100, 2))
            .Control(3, 0)
            .Image(0, 0, 30, 20, pixels)
            .Done(),
        GifBuilder(100, 90, {}).Image(0, 0, 100, 90, std::vector<uint8_t>(9000, 1), false, palette).Done(),
    };
}

TEST(GifFuzzSeeds, SeedsCutAndFlippedRunClean) {
    for (const auto& seed : Seeds()) {
        LLVMFuzzerTestOneInput(seed.data(), seed.size());
        // Starts with empty input; the full length has just run above.
        for (size_t cut = 0; cut < seed.size(); cut += 3) LLVMFuzzerTestOneInput(seed.data(), cut);
        // Flips begin past the six-byte GIF signature, which stays whole in each copy.
        for (size_t at = 6; at < seed.size(); ++at) {
            auto flipped = seed;
            flipped[at] ^= 0x5A;
            LLVMFuzzerTestOneInput(flipped.data(), flipped.size());
        }
    }
}

}  // namespace
}  // namespace qor_animation::testing
