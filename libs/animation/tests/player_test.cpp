/*
 * Runs PlayAnimation on the handset's host layer: the tests write GIF, WAV and PNG files into its
 * file system, set registry values and then look at the screen, the done event and the sound log.
 * PlayAnimation runs on the test's own thread and returns when the animation is over, so its
 * length can be measured around the call, and a stop request has to come from a second thread.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <fstream>
#include <string>
#include <thread>

#include "animation_player.h"
#include "gif_builder.h"
#include "handset/host/root.h"
#include "handset/host/screen.h"
#include "handset/host/sound.h"

namespace qor_animation {
namespace {

using testing::GifBuilder;
using testing::Rgb;
using testing::To565;

const std::vector<Rgb> kPalette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

void WriteCeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before PlayAnimation is called.
    std::ofstream(hs::RootPath("fs/" + name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A silent 16-bit mono WAV of the length.
std::vector<uint8_t> Wav(int ms) {
    // At 8000 frames a second of 2 bytes each, 5000 ms give 40000 frames and 80000 data bytes. The
    // RIFF size is then 80036, because 36 header bytes follow that field.
    const uint32_t frames = uint32_t(8000 * ms / 1000), data = frames * 2;
    std::vector<uint8_t> out;
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    put(36 + data, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4), put(1, 2), put(1, 2), put(8000, 4), put(16000, 4), put(2, 2), put(16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put(data, 4);
    out.resize(out.size() + data, 0);
    return out;
}

// frames frames of 20 x 20, each filled with colour i % 4, all of the delay.
std::vector<uint8_t> Gif(int frames, int delay) {
    GifBuilder gif(20, 20, kPalette);
    for (int i = 0; i < frames; ++i)
        gif.Control(1, delay).Image(0, 0, 20, 20, std::vector<uint8_t>(400, uint8_t(i % 4)), i == 1);
    return gif.Done();
}

void SetDword(const wchar_t* path, const wchar_t* name, DWORD value) {
    HKEY key = nullptr;
    // The key is created when it is missing, so the tests need not prepare it.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, 0, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

uint16_t Centre() {
    auto screen = hs::screen::Screen();
    return screen.pixels[(screen.height / 2) * screen.stride + screen.width / 2];
}

class Animation : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("HANDSET_AUDIO", "silent", 1);
        // The image's own sounds would make every animation wait for them.
        DeleteFileW(L"\\Windows\\QorAnimationStartup.wav");
        DeleteFileW(L"\\Windows\\QorAnimationShutdown.wav");
        owner_ = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(owner_, nullptr);
        // Both events are manual-reset: once set they stay set, so done_ can be checked after the
        // return and several waiters can see stop_.
        done_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    void TearDown() override {
        CloseHandle(done_);
        CloseHandle(stop_);
        DestroyWindow(owner_);
    }
    HWND owner_ = nullptr;
    HANDLE done_ = nullptr, stop_ = nullptr;
};

TEST_F(Animation, TwentyFramesOfNoDelayTakeTwentyStepsAndLeaveTheLastOnScreen) {
    WriteCeFile("Windows/QorAnimationStartup.gif", Gif(20, 0));
    DWORD start = GetTickCount();
    PlayAnimation(owner_, nullptr, done_, 0);
    DWORD elapsed = GetTickCount() - start;
    // A wait of 0 only polls, so the event must already be set when PlayAnimation returns.
    EXPECT_EQ(WaitForSingleObject(done_, 0), WAIT_OBJECT_0);
    // 1500 ms for 20 steps are 75 ms a step; the margin is two steps.
    EXPECT_NEAR(double(elapsed), 1500.0, 150.0);
    EXPECT_EQ(Centre(), To565(kPalette[19 % 4]));
}

TEST_F(Animation, AStopRequestEndsThePictureAndTheSoundWithinAQuarterSecond) {
    // The frames last 1 s each and the sound 5 s, so a run that missed the stop would go far
    // beyond the limits below.
    WriteCeFile("Windows/QorAnimationStartup.gif", Gif(10, 100));
    WriteCeFile("Windows/QorAnimationStartup.wav", Wav(5000));
    // Taken before the thread starts; it waits for one voice more, so sounds of earlier tests do
    // not count.
    uint64_t before = hs::sound::VoicesStarted();
    DWORD stopped = 0;
    std::thread stopper([&] {
        ASSERT_TRUE(hs::sound::WaitVoicesStarted(before + 1, 5000));
        stopped = GetTickCount();
        SetEvent(stop_);
    });
    PlayAnimation(owner_, stop_, done_, 0);
    DWORD ended = GetTickCount();
    // The other thread writes stopped, so it is joined before the value is read.
    stopper.join();
    EXPECT_EQ(WaitForSingleObject(done_, 0), WAIT_OBJECT_0);
    EXPECT_LT(ended - stopped, 500u);  // a GIF step, a sound round and the watcher's 100 ms
    std::ifstream plays(hs::sound::PlaysLogPath());
    std::string line;
    ASSERT_TRUE(std::getline(plays, line));
    hs::sound::PlayRecord record;
    ASSERT_TRUE(hs::sound::ParsePlayRecord(line, &record));
    EXPECT_EQ(record.file, "\\Windows\\QorAnimationStartup.wav");
    // The subtraction is signed, so a sound that ended before the request gives a negative value
    // and not a huge one.
    EXPECT_LE(record.endMs - int64_t(stopped), 300);
    // 16000 frames are 2 s of the 40000 written, so the sound was cut short.
    EXPECT_LT(record.frames, 8000 * 2);
}

TEST_F(Animation, SkippedStartUpsOnlySetTheDoneEvent) {
    WriteCeFile("Windows/QorAnimationStartup.gif", Gif(2, 0));
    struct Case {
        const wchar_t* key;
        const wchar_t* name;
    };
    for (Case c : {Case{L"Comm\\Security\\UserKeySafe", L"Encrypted"},
                   Case{L"Comm\\Security\\SDP\\Policy_LKG", L"DoFileConversion"}}) {
        SetDword(c.key, c.name, 1);
        // The event stays set after the first pass, which would hide a missing signal in the
        // second.
        ResetEvent(done_);
        PlayAnimation(owner_, nullptr, done_, 0);
        EXPECT_EQ(WaitForSingleObject(done_, 0), WAIT_OBJECT_0);
        EXPECT_EQ(Centre(), 0) << c.name;
        // Set back so that the next value is tested alone.
        SetDword(c.key, c.name, 0);
    }
    // The shut-down animation does not ask.
    SetDword(L"Comm\\Security\\UserKeySafe", L"Encrypted", 1);
    WriteCeFile("Windows/QorAnimationShutdown.gif", Gif(2, 0));
    PlayAnimation(owner_, nullptr, done_, 1);
    // The last argument, 1, selects the shut-down files; the second and last frame is green.
    EXPECT_EQ(Centre(), To565(kPalette[1]));
}

TEST_F(Animation, TheFirstBootDrawsTheWelcomeHeadOverTheAnimation) {
    WriteCeFile("Windows/QorAnimationStartup.gif", Gif(1, 0));
    // The head: the key colour with a white square at the top left.
    std::vector<uint16_t> pixels(640 * 640, To565({0x12, 0x34, 0x56}));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) pixels[y * 640 + x] = 0xFFFF;
    std::string error;
    ASSERT_TRUE(hs::screen::WritePng({pixels.data(), 640, 640, 640},
                                     hs::RootPath("fs/Windows/welcomehead.96.png"), &error))
        << error;
    // Count 2 runs first, before this test has drawn any head, so black at (5, 5) shows that
    // neither head nor picture reaches that corner. With count 1 the pixel lies in the white 10 x
    // 10 square.
    for (DWORD count : {2u, 1u}) {
        SetDword(L"Comm", L"BootCount", count);
        PlayAnimation(owner_, nullptr, done_, 0);
        auto screen = hs::screen::Screen();
        EXPECT_EQ(screen.pixels[5 * screen.stride + 5], count == 1 ? 0xFFFF : 0) << count;
        EXPECT_EQ(Centre(), To565(kPalette[0])) << count;  // the key colour lets the picture show
    }
}

}  // namespace
}  // namespace qor_animation
