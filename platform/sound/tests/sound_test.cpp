/*
 * Drives the sound layer with generated sine waves and checks what it reports afterwards. Most
 * tests write a WAV into the handset's file tree, start it with PlaySoundW, wait until it has
 * ended, and read the plays log back as parsed records. The exact record counts hold only if the
 * log has no earlier plays when a test starts. The last two tests go below PlaySoundW: one starts
 * voices from a decoded clip, the other runs the mixer on a plain buffer and needs no log.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "handset/host/root.h"
#include "handset/host/sound.h"

namespace {

// A 16-bit PCM WAV of a sine at the amplitude.
std::string Wav(int rate, int channels, int frames, double amplitude) {
    std::string data;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            // The phase moves 0.05 radians per frame whatever the rate, so a period is about 126
            // frames, and every channel gets the same sample.
            auto v = int16_t(std::lround(std::sin(i * 0.05) * amplitude * 32767));
            data.push_back(char(v & 0xFF));
            data.push_back(char((v >> 8) & 0xFF));
        }
    // Gives the low bytes of a number in little-endian order, as WAV headers want: le(16, 4) is 10
    // 00 00 00.
    auto le = [](uint32_t v, int bytes) {
        std::string s;
        for (int i = 0; i < bytes; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
        return s;
    };
    // 36 counts what follows the size field before the samples: "WAVE" (4), the format chunk (8 +
    // 16) and the data chunk's header (8). For 6615 mono frames that is 13230 data bytes and a
    // size of 13266.
    return "RIFF" + le(uint32_t(36 + data.size()), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(channels, 2) +
           le(rate, 4) + le(rate * channels * 2, 4) + le(channels * 2, 2) + le(16, 2) + "data" +
           le(uint32_t(data.size()), 4) + data;
}

void WriteCeFile(const std::string& name, const std::string& bytes) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a test plays it.
    std::ofstream(hs::RootPath("fs/" + name), std::ios::binary) << bytes;
}

std::vector<hs::sound::PlayRecord> Plays() {
    std::ifstream in(hs::sound::PlaysLogPath());
    std::vector<hs::sound::PlayRecord> plays;
    for (std::string line; std::getline(in, line);) {
        hs::sound::PlayRecord record;
        // A line that does not parse fails the test but is still counted, so the size checks see
        // every line of the log.
        EXPECT_TRUE(hs::sound::ParsePlayRecord(line, &record)) << line;
        plays.push_back(record);
    }
    return plays;
}

class Sound : public ::testing::Test {
protected:
    void SetUp() override { setenv("HANDSET_AUDIO", "silent", 1); }
};

TEST_F(Sound, ASynchronousPlayLastsTheSoundAndIsRecorded) {
    WriteCeFile("tone.wav", Wav(22050, 1, 6615, 0.5));  // 300 ms
    DWORD start = GetTickCount();
    ASSERT_TRUE(PlaySoundW(L"\\tone.wav", nullptr, SND_FILENAME | SND_NODEFAULT));
    DWORD elapsed = GetTickCount() - start;
    // The bounds leave 20 ms below the 300 ms for coarse clocks and over a second above it for a
    // busy machine.
    EXPECT_GE(elapsed, 280u);
    EXPECT_LT(elapsed, 1500u);
    auto plays = Plays();
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].file, "\\tone.wav");
    EXPECT_EQ(plays[0].level, 15);
    EXPECT_EQ(plays[0].frames, 6615);
    EXPECT_NEAR(plays[0].peak, 0.5, 0.01);
    EXPECT_GE(plays[0].endMs - plays[0].startMs, 280);
}

TEST_F(Sound, ANullSoundFromAnotherThreadEndsASynchronousPlay) {
    WriteCeFile("long.wav", Wav(44100, 2, 44100 * 5, 0.25));
    // Read before the thread starts; read later, the count could already include the new voice and
    // the wait would run out.
    uint64_t before = hs::sound::VoicesStarted();
    DWORD returned = 0;
    std::thread player([&] {
        EXPECT_TRUE(PlaySoundW(L"\\long.wav", nullptr, 0));
        returned = GetTickCount();
    });
    // The stop must come after the voice has begun, or it would find nothing to end and the player
    // would run its full five seconds.
    ASSERT_TRUE(hs::sound::WaitVoicesStarted(before + 1, 5000));
    DWORD stopped = GetTickCount();
    EXPECT_TRUE(PlaySoundW(nullptr, nullptr, 0));
    // The join also makes it sound to read the thread's "returned" below.
    player.join();
    EXPECT_LT(returned - stopped, 250u);
    auto plays = Plays();
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_LT(plays[0].frames, 44100 * 4);
    EXPECT_TRUE(PlaySoundW(nullptr, nullptr, 0));  // nothing playing: still fine
}

TEST_F(Sound, ANewSoundReplacesTheOneThatPlaysAndNoStopRefuses) {
    WriteCeFile("a.wav", Wav(8000, 1, 8000 * 10, 0.1));
    WriteCeFile("b.wav", Wav(8000, 1, 800, 0.1));
    ASSERT_TRUE(PlaySoundW(L"\\a.wav", nullptr, SND_ASYNC | SND_LOOP));
    // The refused sound must leave no trace: the log below holds two plays, not three.
    EXPECT_FALSE(PlaySoundW(L"\\b.wav", nullptr, SND_ASYNC | SND_NOSTOP));
    // This play blocks, so both sounds have ended by the time the log is read.
    ASSERT_TRUE(PlaySoundW(L"\\b.wav", nullptr, SND_SYNC));
    auto plays = Plays();
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_EQ(plays[0].file, "\\a.wav");  // stopped by the second
    EXPECT_EQ(plays[1].file, "\\b.wav");
    EXPECT_EQ(plays[1].frames, 800);
}

TEST_F(Sound, WhatIsNoSoundFailsWithAReason) {
    WriteCeFile("text.wav", "this is no audio at all");
    // Thirty bytes end inside the format chunk: its body starts at byte 20 and needs 16 bytes, of
    // which 10 are left.
    WriteCeFile("cut.wav", Wav(8000, 1, 100, 0.1).substr(0, 30));
    WriteCeFile("empty.wav", "");
    for (const wchar_t* name : {L"\\text.wav", L"\\cut.wav", L"\\empty.wav"}) {
        // Cleared each round, so the error of the previous file cannot pass for this one's.
        SetLastError(0);
        EXPECT_FALSE(PlaySoundW(name, nullptr, SND_FILENAME)) << name;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA)) << name;
    }
    EXPECT_FALSE(PlaySoundW(L"\\missing.wav", nullptr, SND_FILENAME));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    std::string wav = Wav(8000, 1, 80, 0.1);
    // With SND_MEMORY the first argument is the WAV image itself, not a name. The play is
    // synchronous, so the string outlives it.
    EXPECT_TRUE(PlaySoundW(reinterpret_cast<LPCWSTR>(wav.data()), nullptr, SND_MEMORY));
    EXPECT_TRUE(Plays().size() == 1u);
}

TEST_F(Sound, VoicesMixAtTheirLevels) {
    auto clip = std::make_shared<hs::sound::Clip>();
    std::string reason;
    std::string wav = Wav(16000, 1, 1600, 0.9);
    ASSERT_TRUE(hs::sound::Decode(wav.data(), wav.size(), clip.get(), &reason)) << reason;
    EXPECT_EQ(clip->rate, 16000);
    EXPECT_EQ(clip->Frames(), 1600);
    auto quiet = hs::sound::Play(clip, {.name = L"quiet", .level = 5});
    auto loud = hs::sound::Play(clip, {.name = L"loud", .level = 15});
    ASSERT_TRUE(quiet->Wait(5000));
    ASSERT_TRUE(loud->Wait(5000));
    // Level 15 leaves the peak at 0.9 and level 5 gives a third of it, 0.9 * 5 / 15 = 0.3. Each
    // voice logs its own peak, not that of the mix.
    for (auto& play : Plays()) EXPECT_NEAR(play.peak, play.file == "quiet" ? 0.3 : 0.9, 0.01) << play.file;
}

TEST_F(Sound, ALoopShorterThanAnOutputStepWrapsInsideTheClip) {
    hs::sound::Clip clip;
    clip.rate = 384000;  // almost nine frames of it to one frame of the output
    clip.channels = 2;
    // One stereo frame, so each output step passes the clip's end several times over. With gain
    // 0.5 the output must stay at 0.25 on the left and -0.25 on the right; any other value means a
    // read outside the clip.
    clip.samples = {0.5f, -0.5f};
    hs::sound::MixCursor cursor;
    float peak = 0;
    std::vector<float> out(64 * hs::sound::kMixChannels, 0.0f);
    EXPECT_TRUE(hs::sound::MixClip(clip, 0.5f, true, &cursor, out.data(), 64, &peak));
    for (size_t i = 0; i < out.size(); ++i) EXPECT_FLOAT_EQ(out[i], i % 2 ? -0.25f : 0.25f) << i;
    EXPECT_FLOAT_EQ(peak, 0.25f);
}

}  // namespace
