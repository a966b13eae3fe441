// Load, parse and play any bytes: nothing may read or write outside the data and the buffers.
#include <cstddef>
#include <cstdint>

#include "QorAnimation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static uint16_t frame[64 * 48], back[64 * 48];
    qor_animation::CIAImage& image = qor_animation::AnimationImage();
    if (image.Load(data, static_cast<uint32_t>(size)) != 0 || image.Parse() != 0) return 0;
    if (image.StartPlayback(frame, back, 64, 48, 0, -3, 2, 60, 50, true, true, 1000, 0) != 0) return 0;
    for (int i = 0; i < 8 && image.ShowNextFrame() == 0; ++i) {
    }
    return 0;
}
