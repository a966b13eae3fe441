// The sound settings' figures on a handset of the default image (HANDSET_ROOT):
//   SndPlayAsync of an opened ringtone to its first samples in the mix, against PlaySound of the
//   same file (which decodes it in the call), both at once after the call (goal: under 30 ms);
//   QorSoundSettings from its start to the first paint of its main page (goal: under 150 ms).
#include <benchmark/benchmark.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "handset/host/debuglog.h"
#include "handset/host/sound.h"
#include "handset/snd.h"

namespace {
using Clock = std::chrono::steady_clock;
constexpr wchar_t kRingtone[] = L"\\Windows\\Rings\\Aurora.wav";

double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Both paths put the same ringtone's first samples into the mix.
bool SamePlay(HSOUND sound) {
    const uint64_t before = hs::sound::VoicesHeard();
    if (FAILED(SndPlayAsync(sound, 0)) || !hs::sound::WaitVoicesHeard(before + 1, 5000)) return false;
    SndStop(SND_SCOPE_PROCESS, nullptr);
    if (!PlaySoundW(kRingtone, nullptr, SND_ASYNC | SND_FILENAME) ||
        !hs::sound::WaitVoicesHeard(before + 2, 5000))
        return false;
    PlaySoundW(nullptr, nullptr, 0);
    return true;
}

void BM_SndPlayAsyncToFirstSamples(benchmark::State& state) {
    HSOUND sound = nullptr;
    if (FAILED(SndOpen(kRingtone, &sound)) || !SamePlay(sound)) {
        state.SkipWithError("the ringtone does not play");
        return;
    }
    double worst = 0;
    for (auto _ : state) {
        const uint64_t before = hs::sound::VoicesHeard();
        const auto start = Clock::now();
        SndPlayAsync(sound, 0);
        hs::sound::WaitVoicesHeard(before + 1, 5000);
        const double ms = Ms(start, Clock::now());
        worst = std::max(worst, ms);
        state.SetIterationTime(ms / 1000.0);
        SndStop(SND_SCOPE_PROCESS, nullptr);
    }
    state.counters["worst_ms"] = worst;
    SndClose(sound);
}
BENCHMARK(BM_SndPlayAsyncToFirstSamples)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_PlaySoundToFirstSamples(benchmark::State& state) {
    for (auto _ : state) {
        const uint64_t before = hs::sound::VoicesHeard();
        const auto start = Clock::now();
        PlaySoundW(kRingtone, nullptr, SND_ASYNC | SND_FILENAME);
        hs::sound::WaitVoicesHeard(before + 1, 5000);
        state.SetIterationTime(Ms(start, Clock::now()) / 1000.0);
        PlaySoundW(nullptr, nullptr, 0);
    }
}
BENCHMARK(BM_PlaySoundToFirstSamples)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// Starts the program and waits for its log line; the program is ended again (not timed).
double StartToLogLine(const wchar_t* program, const wchar_t* arguments, const std::string& line) {
    hs::debuglog::Reader log(hs::debuglog::Follow::Yes);
    std::string seen;
    log.ReadNew(&seen);
    const size_t from = seen.size();
    std::wstring commandLine = arguments;
    PROCESS_INFORMATION process{};
    const auto start = Clock::now();
    if (!CreateProcessW(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                        &process))
        return -1;
    double ms = -1;
    for (;;) {
        log.ReadNew(&seen);
        if (seen.find(line, from) != std::string::npos) {
            ms = Ms(start, Clock::now());
            break;
        }
        if (Ms(start, Clock::now()) > 10000 || !log.WaitForChange(10000)) break;
    }
    if (WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0) {
        if (HWND window = FindWindowW(L"QorSoundSettings", nullptr)) PostMessageW(window, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(process.hProcess, 5000) != WAIT_OBJECT_0)
            TerminateProcess(process.hProcess, 1);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return ms;
}

void BM_SoundSettingsStartToFirstPaint(benchmark::State& state) {
    for (auto _ : state) {
        const double ms = StartToLogLine(L"\\Windows\\QorSoundSettings.exe", L"",
                                         "[QorSoundSetting]: SoundDialog_P painted");
        if (ms < 0) {
            state.SkipWithError("the main page did not paint");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}
BENCHMARK(BM_SoundSettingsStartToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
