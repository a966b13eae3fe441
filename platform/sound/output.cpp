// One output per process: voices are mixed at 44.1 kHz stereo, into SDL2 audio when a device opens,
// else into a silent sink paced by the clock. A voice that ends records its play.
#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "handset/host/debuglog.h"
#include "handset/host/root.h"
#include "handset/host/sound.h"
#include "handset/host/text.h"
#include "handset/kernel.h"

namespace hs::sound {
namespace {

// Plays clips through one mixer per process and logs each play. Play wraps a clip in a VoiceImpl
// and adds it to Output, which starts its sink with the first voice. The SDL callback or the
// silent thread then calls Mix, where MixClip resamples each voice and adds it to the block. A
// voice that has run out, or was stopped, leaves the list and is finished once: its record is
// appended and its waiters wake. Output's lock guards the list and the counts, while each voice
// has its own lock for waiting.
constexpr int kRate = kMixRate;
constexpr int kChannels = kMixChannels;
constexpr int kSinkFrames = 441;  // 10 ms a step

// Tabs separate the fields of a record and line ends separate records, so a name must contain
// neither.
std::string Clean(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return text;
}

// Writes the fields in the order ParsePlayRecord reads them. When the log cannot be opened the
// play goes unrecorded and the sound is not affected.
void AppendRecord(const PlayRecord& r) {
    mkdir(RootPath("run").c_str(), 0755);
    char tail[160];
    std::snprintf(tail, sizeof tail, "\t%d\t%lld\t%lld\t%lld\t%.4f\n", r.level,
                  static_cast<long long>(r.startMs), static_cast<long long>(r.endMs),
                  static_cast<long long>(r.frames), r.peak);
    std::string line = Clean(r.file) + "\t" + Clean(r.process) + tail;
    int fd = open(PlaysLogPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    ssize_t written = write(fd, line.data(), line.size());  // one write: lines of two processes never mix
    (void)written;
    close(fd);
}

}  // namespace

// Resamples by linear interpolation and adds to what out already holds, so the caller clears the
// block. A clip at 22050 has a step of 0.5: outputs fall on frame 0, halfway to frame 1, on frame
// 1, and so on. False means the clip ran out inside this block, with the rest left as it was; a
// clip that ends exactly with the block reports it on the next call.
bool MixClip(const Clip& c, float gain, bool loop, MixCursor* cursor, float* out, int frames,
             float* peakOut) {
    const int64_t total = c.Frames();
    const double step = double(c.rate) / kRate;
    float peak = *peakOut;
    double position = cursor->position, consumed = cursor->consumed;
    bool more = true;
    for (int i = 0; i < frames; ++i) {
        auto index = int64_t(position);
        if (index >= total) {
            if (!loop || total == 0) {
                more = false;
                break;
            }
            // A clip shorter than one step of the output wraps more than once.
            position = std::fmod(position, double(total));
            index = std::min<int64_t>(int64_t(position), total - 1);
        }
        double fraction = position - double(index);
        // The last frame blends into the first when looping, which avoids a jump at the seam;
        // otherwise it blends with itself.
        int64_t next = index + 1 < total ? index + 1 : (loop ? 0 : index);
        for (int ch = 0; ch < kChannels; ++ch) {
            // A mono clip feeds both outputs from its one channel; of a clip with more than two,
            // the first two are used.
            int source = std::min(ch, c.channels - 1);
            float a = c.samples[size_t(index * c.channels + source)];
            float b = c.samples[size_t(next * c.channels + source)];
            float value = float(a + (b - a) * fraction) * gain;
            // Measured for this voice after its gain, before other voices are added and the sum is
            // clamped.
            peak = std::max(peak, std::fabs(value));
            out[i * kChannels + ch] += value;
        }
        position += step;
        // Position wraps in a loop while consumed keeps growing, so a looped play can report its
        // full length.
        consumed += step;
    }
    cursor->position = position;
    cursor->consumed = consumed;
    *peakOut = peak;
    return more;
}

namespace {

// Shared by the program's threads and the mixer: the mixer advances the cursor and publishes
// progress in atomics, so that Stop can write the record from another thread.
class VoiceImpl final : public Voice {
public:
    VoiceImpl(std::shared_ptr<const Clip> clip, const PlayOptions& options)
        : clip_(std::move(clip)), loop_(options.loop), gain_(std::clamp(options.level, 0, 15) / 15.0f) {
        record_.file = ToUtf8(options.name);
        record_.process = debuglog::ProcessName();
        record_.level = std::clamp(options.level, 0, 15);
        record_.startMs = GetTickCount();
    }

    void Stop() override { Finish(); }

    bool Wait(DWORD timeoutMs) override {
        std::unique_lock guard(lock_);
        // INFINITE is a number, and as milliseconds it would be a finite wait, so it gets a wait
        // without a limit.
        if (timeoutMs == INFINITE) {
            ended_.wait(guard, [&] { return done_; });
            return true;
        }
        return ended_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return done_; });
    }

    bool Ended() const override { return finishing_; }

    bool heard = false;  // under the output's lock

    // Adds up to frames output frames; false when the clip has played through.
    bool MixInto(float* out, int frames) {
        // A stopped voice adds nothing more, and false makes the output drop it at its next mix.
        if (finishing_) return false;
        float peak = peak_;
        const bool more = MixClip(*clip_, gain_, loop_, &cursor_, out, frames, &peak);
        played_ = int64_t(cursor_.consumed);
        peak_ = peak;
        return more;
    }

    void Finish() {
        // Stop and the mixer may both get here; the exchange lets the first through, so a play is
        // recorded once.
        if (finishing_.exchange(true)) return;
        PlayRecord record = record_;
        record.endMs = GetTickCount();
        // The cursor can step past the end: 3 frames at a step of 2 count 0, 2, 4, and the record
        // says 3. A loop keeps its full count.
        record.frames = loop_ ? played_.load() : std::min<int64_t>(played_, clip_->Frames());
        record.peak = std::min(1.0f, peak_.load());
        AppendRecord(record);
        // done_ is set after the record is written, so whoever returns from Wait can look for it
        // in the log. Changing it under the lock keeps a waiter from missing the wake-up.
        std::lock_guard guard(lock_);
        done_ = true;
        ended_.notify_all();
    }

private:
    std::shared_ptr<const Clip> clip_;
    bool loop_;
    float gain_;
    PlayRecord record_;
    MixCursor cursor_;  // mixer only
    std::atomic<int64_t> played_{0};
    std::atomic<float> peak_{0};
    std::atomic<bool> finishing_{false};
    std::mutex lock_;
    std::condition_variable ended_;
    bool done_ = false;
};

class Output {
public:
    static Output& Get() {
        static Output* output = new Output;  // lives as long as the process: its thread may still mix
        return *output;
    }

    void Add(std::shared_ptr<VoiceImpl> voice) {
        std::lock_guard guard(lock_);
        if (!started_) Start();
        voices_.push_back(std::move(voice));
        ++started_count_;
        // The silent sink and WaitStarted share this condition, so all are woken; waking one might
        // pick the wrong one.
        work_.notify_all();
    }

    uint64_t Heard() {
        std::lock_guard guard(lock_);
        return heard_count_;
    }

    bool WaitHeard(uint64_t count, DWORD timeoutMs) {
        std::unique_lock guard(lock_);
        return heard_.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                               [&] { return heard_count_ >= count; });
    }

    uint64_t Started() {
        std::lock_guard guard(lock_);
        return started_count_;
    }

    bool WaitStarted(uint64_t count, DWORD timeoutMs) {
        std::unique_lock guard(lock_);
        return work_.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                              [&] { return started_count_ >= count; });
    }

    void Mix(float* out, int frames) {
        // Voices add to the block, so it has to start as silence.
        std::memset(out, 0, sizeof(float) * size_t(frames) * kChannels);
        std::vector<std::shared_ptr<VoiceImpl>> ended;
        {
            std::lock_guard guard(lock_);
            for (auto it = voices_.begin(); it != voices_.end();) {
                // Counted at the voice's first mix, once, however many blocks it lasts.
                if (!(*it)->heard) {
                    (*it)->heard = true;
                    ++heard_count_;
                    heard_.notify_all();
                }
                if ((*it)->MixInto(out, frames)) {
                    ++it;
                } else {
                    // The tail it just mixed stays in the block; the voice itself is kept alive
                    // here until it is finished below.
                    ended.push_back(std::move(*it));
                    it = voices_.erase(it);
                }
            }
        }
        // Finishing writes to a file, so it happens after the lock is released and does not hold
        // up Add.
        for (auto& voice : ended) voice->Finish();
        // Two voices at 0.8 add up to 1.6, which is cut to 1.0.
        for (int i = 0; i < frames * kChannels; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
    }

private:
    // Called by Add with the lock held, and once per process, so the choice between SDL and the
    // silent sink is not made again.
    void Start() {
        started_ = true;
        const char* mode = std::getenv("HANDSET_AUDIO");
        if (!(mode && std::strcmp(mode, "silent") == 0) && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            SDL_AudioSpec want{};
            want.freq = kRate;
            want.format = AUDIO_F32SYS;
            want.channels = kChannels;
            want.samples = 1024;
            want.callback = [](void* self, Uint8* stream, int bytes) {
                static_cast<Output*>(self)->Mix(reinterpret_cast<float*>(stream),
                                                bytes / int(sizeof(float) * kChannels));
            };
            want.userdata = this;
            // No changes to the wanted format are allowed, so SDL converts where the device
            // differs and the callback can count on stereo floats: 8192 bytes are 1024 frames.
            device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
            if (device_ != 0) {
                // SDL opens a device paused, so it has to be started.
                SDL_PauseAudioDevice(device_, 0);
                return;
            }
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
        // Detached, since the thread runs until the process ends and the Output it uses is not
        // destroyed.
        std::thread([this] { SilentSink(); }).detach();
    }

    // Consumes the mix at real pace while voices play; sleeps on the condition while none do.
    void SilentSink() {
        std::vector<float> buffer(size_t(kSinkFrames) * kChannels);
        for (;;) {
            {
                std::unique_lock guard(lock_);
                work_.wait(guard, [&] { return !voices_.empty(); });
            }
            // The clock is read again after each idle spell, so the sink does not race to make up
            // for time when nothing played.
            auto next = std::chrono::steady_clock::now();
            for (;;) {
                {
                    std::lock_guard guard(lock_);
                    if (voices_.empty()) break;
                }
                Mix(buffer.data(), kSinkFrames);
                // Stepping a fixed deadline by 10 ms keeps the pace even when mixing takes some of
                // that time.
                next += std::chrono::milliseconds(10);
                std::this_thread::sleep_until(next);
            }
        }
    }

    std::mutex lock_;
    std::condition_variable work_;
    std::vector<std::shared_ptr<VoiceImpl>> voices_;
    bool started_ = false;
    uint64_t started_count_ = 0;
    std::condition_variable heard_;
    uint64_t heard_count_ = 0;  // voices whose first samples went into a mix
    SDL_AudioDeviceID device_ = 0;
};

}  // namespace

// The output holds its own reference, so a sound plays on when the caller drops the returned
// voice.
std::shared_ptr<Voice> Play(std::shared_ptr<const Clip> clip, const PlayOptions& options) {
    auto voice = std::make_shared<VoiceImpl>(std::move(clip), options);
    Output::Get().Add(voice);
    return voice;
}

uint64_t VoicesStarted() {
    return Output::Get().Started();
}

// Counts run from the start of the process. To wait for the next voice, read VoicesStarted first
// and wait for one more.
bool WaitVoicesStarted(uint64_t count, DWORD timeoutMs) {
    return Output::Get().WaitStarted(count, timeoutMs);
}

uint64_t VoicesHeard() {
    return Output::Get().Heard();
}

bool WaitVoicesHeard(uint64_t count, DWORD timeoutMs) {
    return Output::Get().WaitHeard(count, timeoutMs);
}

std::string PlaysLogPath() {
    return RootPath("run/sound-plays.log");
}

// Splits the two names off by their tabs, as they may contain spaces, and scans the five numbers
// after them. When the numbers do not parse it returns false with the names already stored, so the
// record is to be used only on true.
bool ParsePlayRecord(const std::string& line, PlayRecord* r) {
    size_t first = line.find('\t');
    size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
    if (second == std::string::npos) return false;
    r->file = line.substr(0, first);
    r->process = line.substr(first + 1, second - first - 1);
    long long start = 0, end = 0, frames = 0;
    if (std::sscanf(line.c_str() + second + 1, "%d\t%lld\t%lld\t%lld\t%lf", &r->level, &start, &end, &frames,
                    &r->peak) != 5)
        return false;
    r->startMs = start;
    r->endMs = end;
    r->frames = frames;
    return true;
}

}  // namespace hs::sound
