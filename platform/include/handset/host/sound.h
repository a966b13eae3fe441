// The handset's sound output: files decoded by libsndfile (WAV, MP3, Ogg, FLAC) and mixed, each at
// its own gain, into one output per process: SDL2 audio on its own thread, or, without a device
// (or with HANDSET_AUDIO=silent), a silent sink that consumes the samples at the same real pace.
// Every play that ends is recorded in <root>/run/sound-plays.log (`handset sound plays`).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "handset/base.h"

namespace hs::sound {

// Decoded audio: interleaved float samples at their own rate.
struct Clip {
    int rate = 0;
    int channels = 0;
    std::vector<float> samples;
    int64_t Frames() const { return channels ? int64_t(samples.size()) / channels : 0; }
};

// Ten minutes of 8 channels at 48 kHz: longer is no sound the phone plays.
constexpr size_t kMaxSamples = size_t(48000) * 8 * 600;
// Decodes a whole file held in memory; false with a reason for what is no audio or is longer
// than maxSamples.
bool Decode(const void* data, size_t size, Clip* clip, std::string* error, size_t maxSamples = kMaxSamples);
// Reads a CE file and decodes it; false with the platform's error code (and the reason).
bool DecodeFile(const std::wstring& cePath, Clip* clip, DWORD* error, std::string* reason);

// One sound being played. Stop ends it at once; Wait blocks until it ended (true) or timeoutMs
// passed (false). What it played is recorded when it ends.
class Voice {
public:
    virtual ~Voice() = default;
    virtual void Stop() = 0;
    virtual bool Wait(DWORD timeoutMs) = 0;
    virtual bool Ended() const = 0;
};

struct PlayOptions {
    std::wstring name;  // recorded as the file
    int level = 15;     // gain level / 15
    bool loop = false;
};

// The output's mix: 44.1 kHz stereo, each voice resampled linearly and scaled by its gain.
constexpr int kMixRate = 44100;
constexpr int kMixChannels = 2;
struct MixCursor {
    double position = 0;  // in the clip's frames
    double consumed = 0;  // frames of the clip played, loops counted
};
// Adds up to `frames` output frames of the clip at the gain into `out` (interleaved), from the
// cursor on; *peak grows to the largest absolute value added. False when the clip has played
// through (never while it loops).
bool MixClip(const Clip& clip, float gain, bool loop, MixCursor* cursor, float* out, int frames, float* peak);

std::shared_ptr<Voice> Play(std::shared_ptr<const Clip> clip, const PlayOptions& options);
// How many voices this process has started, and a wait for the count to reach a number.
uint64_t VoicesStarted();
bool WaitVoicesStarted(uint64_t count, DWORD timeoutMs);
// How many voices have had their first samples mixed, and a wait for the count.
uint64_t VoicesHeard();
bool WaitVoicesHeard(uint64_t count, DWORD timeoutMs);

// One line of <root>/run/sound-plays.log.
struct PlayRecord {
    std::string file;
    std::string process;
    int level = 0;
    int64_t startMs = 0;  // the handset's tick count
    int64_t endMs = 0;
    int64_t frames = 0;  // frames of the clip that were played
    double peak = 0;     // largest absolute sample after the gain, 0 to 1
};
std::string PlaysLogPath();
bool ParsePlayRecord(const std::string& line, PlayRecord* record);

}  // namespace hs::sound
