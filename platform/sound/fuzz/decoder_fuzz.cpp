// The sound decoder and the mix: any bytes decode (through libsndfile's virtual I/O) or fail with a
// reason; what decodes mixes at a gain of the first byte's level, and what reaches the output is a
// number no larger than the loudest sample times the gain.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "handset/host/sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hs::sound::Clip clip;
    std::string error;
    // A shorter limit than the phone's: a longer sound is the same work again.
    if (!hs::sound::Decode(data, size, &clip, &error, size_t(1) << 20)) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (clip.channels < 1 || clip.channels > 8 || clip.samples.size() % size_t(clip.channels) != 0)
        std::abort();
    float loudest = 0;
    for (float v : clip.samples) {
        if (!std::isfinite(v)) std::abort();
        loudest = std::max(loudest, std::fabs(v));
    }
    const float gain = float(size ? data[0] % 16 : 15) / 15.0f;
    constexpr int kFrames = 1024;
    std::vector<float> out(size_t(kFrames) * hs::sound::kMixChannels);
    for (bool loop : {false, true}) {
        hs::sound::MixCursor cursor;
        float peak = 0;
        // A bounded part of the sound: a long one is the same work again.
        for (int block = 0; block < 4; ++block) {
            std::fill(out.begin(), out.end(), 0.0f);
            const bool more = hs::sound::MixClip(clip, gain, loop, &cursor, out.data(), kFrames, &peak);
            for (float v : out)
                if (!std::isfinite(v) || std::fabs(v) > loudest * gain * 1.0001f + 1e-6f) std::abort();
            if (!more) {
                if (loop && clip.Frames() > 0) std::abort();  // a loop never plays through
                break;
            }
        }
        if (peak > loudest * gain * 1.0001f + 1e-6f) std::abort();
    }
    return 0;
}
