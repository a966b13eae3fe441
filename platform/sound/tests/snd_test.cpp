// The sound API: the ring line's files, its sound, the late change of all events, and previews at
// the ring volume.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "handset/host/debuglog.h"
#include "handset/host/root.h"
#include "handset/host/sound.h"
#include "handset/snd.h"

namespace {

// A 16-bit mono WAV of a sine at the amplitude.
std::string Wav(int frames, double amplitude) {
    std::string data;
    for (int i = 0; i < frames; ++i) {
        // Full scale is 32767, so an amplitude of 0.6 peaks near 19660.
        auto v = int16_t(std::lround(std::sin(i * 0.05) * amplitude * 32767));
        data.push_back(char(v & 0xFF));
        data.push_back(char((v >> 8) & 0xFF));
    }
    // Writes the lowest byte first, as RIFF requires: 800 in two bytes is 0x20, 0x03.
    auto le = [](uint32_t v, int bytes) {
        std::string s;
        for (int i = 0; i < bytes; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
        return s;
    };
    // The RIFF size counts what follows its own field: 36 bytes of headers plus the samples, so 80
    // frames give 36 + 160 = 196. The format fields say PCM, one channel, 8000 frames and 16000
    // bytes a second, 2 bytes a frame, 16 bits.
    return "RIFF" + le(uint32_t(36 + data.size()), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) +
           le(8000, 4) + le(16000, 4) + le(2, 2) + le(16, 2) + "data" + le(uint32_t(data.size()), 4) + data;
}

void WriteCeFile(const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // test goes on.
    std::ofstream(hs::RootPath("fs/" + name), std::ios::binary) << bytes;
}

std::wstring RingTone0() {
    wchar_t text[MAX_PATH] = {};
    RegistryGetString(HKEY_CURRENT_USER, L"ControlPanel\\Sounds\\RingTone0", L"Sound", text, MAX_PATH);
    return text;
}

// Reads the log from its start on every call, so the counts add up over a test. Lines that don't
// parse are skipped.
std::vector<hs::sound::PlayRecord> Plays() {
    std::ifstream in(hs::sound::PlaysLogPath());
    std::vector<hs::sound::PlayRecord> plays;
    for (std::string line; std::getline(in, line);) {
        hs::sound::PlayRecord record;
        if (hs::sound::ParsePlayRecord(line, &record)) plays.push_back(record);
    }
    return plays;
}

// Signals when RingTone0 "Sound" is written.
class RingTone0Watch {
public:
    // The event resets itself after a successful Wait, so each Wait needs a fresh write; writes
    // that come before a Wait merge into one signal.
    RingTone0Watch() : written_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
        // The callback captures nothing and gets the event handle as its parameter.
        RegistryNotifyCallback(
            HKEY_CURRENT_USER, L"ControlPanel\\Sounds\\RingTone0", L"Sound",
            [](HREGNOTIFY, DWORD_PTR event, const BYTE*, UINT) { SetEvent(reinterpret_cast<HANDLE>(event)); },
            reinterpret_cast<DWORD_PTR>(written_), nullptr, &notify_);
    }
    ~RingTone0Watch() {
        // The notification is closed before the event that its callback signals.
        RegistryCloseNotification(notify_);
        CloseHandle(written_);
    }
    bool Wait(DWORD ms) { return WaitForSingleObject(written_, ms) == WAIT_OBJECT_0; }

private:
    HANDLE written_;
    HREGNOTIFY notify_ = nullptr;
};

class Snd : public ::testing::Test {
protected:
    void SetUp() override { setenv("HANDSET_AUDIO", "silent", 1); }
};

TEST_F(Snd, TheRingLineListsTheRingsThenTheUsersFilesByName) {
    // The extension keeps this file out of the list, while the upper-case one below must be
    // accepted.
    WriteCeFile("Windows/Rings/readme.txt", "not a sound");
    WriteCeFile("Windows/Rings/aardvark.WAV", Wav(80, 0.1));
    CreateDirectoryW(L"\\Windows\\Rings\\Old.wav", nullptr);  // a folder is no sound
    SNDFILEINFO* list = nullptr;
    int count = -1;
    ASSERT_EQ(SndGetSoundFileList(SND_EVENT_RINGTONELINE1, SND_LOCATION_ALL, &list, &count), S_OK);
    // Twelve files in the phone's folder, aardvark included, and one of the user's.
    ASSERT_EQ(count, 13);
    std::vector<std::wstring> names;
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(list[i].sstType, SND_SOUNDTYPE_FILE);
        names.push_back(list[i].szDisplayName);
    }
    EXPECT_EQ(names.front(), L"aardvark");  // by name, whatever the case
    EXPECT_EQ(names[4], L"Classic Ring");
    EXPECT_STREQ(list[4].szPathName, L"\\Windows\\Rings\\Classic Ring.wav");
    EXPECT_EQ(names.back(), L"My Melody");  // the user's own come after the phone's
    EXPECT_STREQ(list[12].szPathName, L"\\My Documents\\My Ringtones\\My Melody.ogg");
    // LocalFree returns null on success, which shows that the list is a single block the caller
    // can free.
    EXPECT_EQ(LocalFree(list), nullptr);

    ASSERT_EQ(SndGetSoundFileList(SND_EVENT_RINGTONELINE1, SND_LOCATION_USER, &list, &count), S_OK);
    EXPECT_EQ(count, 1);
    LocalFree(list);
    // The list still holds the freed pointer here, so the checks below prove that a refused call
    // clears both outputs.
    EXPECT_EQ(SndGetSoundFileList(SND_EVENT_ALL, SND_LOCATION_ALL, &list, &count), E_INVALIDARG);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, 0);
    // Without a folder the list is empty, not an error.
    ASSERT_TRUE(DeleteFileW(L"\\My Documents\\My Ringtones\\My Melody.ogg"));
    // A folder can be removed only when empty, so its one file has to go first.
    ASSERT_TRUE(RemoveDirectoryW(L"\\My Documents\\My Ringtones"));
    ASSERT_EQ(SndGetSoundFileList(SND_EVENT_RINGTONELINE1, SND_LOCATION_USER, &list, &count), S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(list, nullptr);
}

TEST_F(Snd, TheRingLineTakesAnExistingFileAndConfirmsUnlessSuppressed) {
    SNDFILEINFO sound{};
    ASSERT_EQ(SndGetSound(SND_EVENT_RINGTONELINE1, &sound), S_OK);
    EXPECT_EQ(sound.sstType, SND_SOUNDTYPE_FILE);
    EXPECT_STREQ(sound.szDisplayName, L"Classic Ring");

    hs::debuglog::Reader log(hs::debuglog::Follow::No);
    SNDFILEINFO aurora{L"\\Windows\\Rings\\Aurora.wav", L"", SND_SOUNDTYPE_FILE};
    // FALSE leaves the confirmation on, and its text is looked for in the debug log below.
    ASSERT_EQ(SndSetSound(SND_EVENT_RINGTONELINE1, &aurora, FALSE), S_OK);
    EXPECT_EQ(RingTone0(), L"\\Windows\\Rings\\Aurora.wav");
    ASSERT_EQ(SndGetSound(SND_EVENT_RINGTONELINE1, &sound), S_OK);
    EXPECT_STREQ(sound.szDisplayName, L"Aurora");
    std::string seen;
    log.ReadNew(&seen);
    EXPECT_NE(seen.find("confirmation: ringtone set to Aurora"), std::string::npos) << seen;

    // In order: a file that doesn't exist, a folder, an empty path, and an existing file with a
    // type the ring line doesn't take. The first two fail at the attribute check, the others
    // before it.
    const struct {
        SNDFILEINFO sound;
        HRESULT result;
    } refused[] = {{{L"\\Windows\\Rings\\Missing.wav", L"", SND_SOUNDTYPE_FILE},
                    HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
                   {{L"\\Windows\\Rings", L"", SND_SOUNDTYPE_FILE}, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
                   {{L"", L"", SND_SOUNDTYPE_FILE}, E_INVALIDARG},
                   {{L"\\Windows\\Rings\\Glass.wav", L"", SND_SOUNDTYPE_VIBRATE}, E_INVALIDARG}};
    for (const auto& r : refused) EXPECT_EQ(SndSetSound(SND_EVENT_RINGTONELINE1, &r.sound, TRUE), r.result);
    EXPECT_EQ(RingTone0(), L"\\Windows\\Rings\\Aurora.wav");  // nothing changed
    EXPECT_EQ(SndSetSound(SND_EVENT_RINGTONELINE1, nullptr, TRUE), E_POINTER);
}

TEST_F(Snd, AllEventsChangeRingTone0LateAndSoundOnBringsTheFileBack) {
    // SndSetSound reads the delay at each call, so it must be set before the first change. 300 ms
    // keeps the test short yet leaves time to see the old value.
    RegistrySetDWORD(HKEY_LOCAL_MACHINE, L"Software\\Handset\\Sound", L"ApplyDelay", 300);
    RingTone0Watch watch;
    SNDFILEINFO all{};
    ASSERT_EQ(SndGetSound(SND_EVENT_ALL, &all), S_OK);
    EXPECT_EQ(all.sstType, SND_SOUNDTYPE_ON);

    all.sstType = SND_SOUNDTYPE_NONE;
    const DWORD set = GetTickCount();
    ASSERT_EQ(SndSetSound(SND_EVENT_ALL, &all, TRUE), S_OK);
    EXPECT_EQ(RingTone0(), L"\\Windows\\Rings\\Classic Ring.wav");  // not yet
    ASSERT_TRUE(watch.Wait(5000));
    // GetTickCount moves in coarse steps, so 20 ms of slack is allowed below the 300 ms delay.
    EXPECT_GE(GetTickCount() - set, 280u);
    EXPECT_EQ(RingTone0(), L"*none*");
    ASSERT_EQ(SndGetSound(SND_EVENT_ALL, &all), S_OK);
    EXPECT_EQ(all.sstType, SND_SOUNDTYPE_NONE);

    // A ringtone chosen while silent waits for the sound to come back.
    SNDFILEINFO glass{L"\\Windows\\Rings\\Glass.wav", L"", SND_SOUNDTYPE_FILE};
    // RingTone0 shows a mark, so this call stores the file in RingLine1 only and doesn't signal
    // the watch.
    ASSERT_EQ(SndSetSound(SND_EVENT_RINGTONELINE1, &glass, TRUE), S_OK);
    EXPECT_EQ(RingTone0(), L"*none*");
    // A newer change replaces the pending one: only the last is written.
    all.sstType = SND_SOUNDTYPE_VIBRATE;
    ASSERT_EQ(SndSetSound(SND_EVENT_ALL, &all, TRUE), S_OK);
    all.sstType = SND_SOUNDTYPE_ON;
    // Comes well within the 300 ms of the vibrate change and replaces it. The file is taken from
    // RingLine1, hence Glass and not Classic Ring.
    ASSERT_EQ(SndSetSound(SND_EVENT_ALL, &all, TRUE), S_OK);
    ASSERT_TRUE(watch.Wait(5000));
    EXPECT_EQ(RingTone0(), L"\\Windows\\Rings\\Glass.wav");
    // The wait is twice the delay, long enough for a separate write of the vibrate mark to show
    // up.
    EXPECT_FALSE(watch.Wait(600));

    // A file type suits the ring line only; for all events it falls to the default case.
    all.sstType = SND_SOUNDTYPE_FILE;
    EXPECT_EQ(SndSetSound(SND_EVENT_ALL, &all, TRUE), E_INVALIDARG);
}

TEST_F(Snd, APreviewPlaysAtTheRingVolumeUntilStopped) {
    // 160000 frames at 8000 a second last 20 seconds, so the stop below comes long before the end;
    // the short file lasts a tenth of a second.
    WriteCeFile("tone.wav", Wav(8000 * 20, 0.6));
    WriteCeFile("short.wav", Wav(800, 0.6));
    WriteCeFile("text.wav", "no sound in here");
    RegistrySetDWORD(HKEY_CURRENT_USER, L"ControlPanel\\Volume", L"Ringer", 0x88888888);
    HSOUND tone = nullptr, brief = nullptr, bad = nullptr;
    ASSERT_EQ(SndOpen(L"\\tone.wav", &tone), S_OK);
    ASSERT_EQ(SndOpen(L"\\short.wav", &brief), S_OK);
    // The file exists but can't be decoded, which gives a different error from the missing file
    // below.
    EXPECT_EQ(SndOpen(L"\\text.wav", &bad), HRESULT_FROM_WIN32(ERROR_INVALID_DATA));
    EXPECT_EQ(bad, nullptr);
    EXPECT_EQ(SndOpen(L"\\none.wav", &bad), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));

    // The count is taken before playing, so the wait for one more can't miss a voice that starts
    // quickly.
    const uint64_t before = hs::sound::VoicesStarted();
    ASSERT_EQ(SndPlayAsync(tone, 0), S_OK);
    // Without this wait the stop could come before the voice has started.
    ASSERT_TRUE(hs::sound::WaitVoicesStarted(before + 1, 5000));
    ASSERT_EQ(SndStop(SND_SCOPE_PROCESS, nullptr), S_OK);
    auto plays = Plays();
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].file, "\\tone.wav");
    EXPECT_EQ(plays[0].level, 8);
    // Fewer frames than the file holds show that SndStop cut the preview short.
    EXPECT_LT(plays[0].frames, 8000 * 20);

    // The short one plays to its end at the peak times the gain.
    RegistrySetDWORD(HKEY_CURRENT_USER, L"ControlPanel\\Volume", L"Ringer", 0x55555555);
    ASSERT_EQ(SndPlayAsync(brief, 0), S_OK);
    ASSERT_EQ(SndClose(brief), S_OK);  // closing stops it
    ASSERT_EQ(SndPlayAsync(tone, 0), S_OK);
    ASSERT_EQ(SndClose(tone), S_OK);
    plays = Plays();
    // One record from the stopped preview and one from each of the two closed sounds.
    ASSERT_EQ(plays.size(), 3u);
    EXPECT_EQ(plays[1].level, 5);
    // Level 5 of 15 scales the peak of 0.6 to 0.2, and 0.01 is allowed for rounding. It is an
    // upper bound because closing may cut the sound before its peak.
    EXPECT_LE(plays[1].peak, 0.6 * 5 / 15 + 0.01);

    // The variable still holds the old address, which is no longer in the set, so both calls
    // refuse it without touching the freed sound.
    EXPECT_EQ(SndPlayAsync(tone, 0), E_HANDLE);
    EXPECT_EQ(SndClose(tone), E_HANDLE);
    EXPECT_EQ(SndStop(static_cast<SND_SCOPE>(0), nullptr), E_INVALIDARG);
}

}  // namespace
