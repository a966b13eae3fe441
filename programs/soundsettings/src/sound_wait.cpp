/*
 * Polls the ring line's "Sound" value until it maps to the wanted kind, sleeping before each read.
 * The reader and the sleep are passed in, so the loop can run on a simulated clock.
 */
#include "sound_wait.h"

#include <windows.h>

namespace soundsettings {

namespace {

constexpr DWORD kTryMs = 500;
constexpr int kTries = 10;

bool Shows(SoundKind wanted, const std::wstring& sound) {
    const int mode = SoundModeOf(sound.c_str());
    switch (wanted) {
        case SoundKind::Vibrate:
            return mode == 3;
        case SoundKind::None:
            return mode == 2;
        case SoundKind::On:
            return mode == 1;
    }
    return false;
}

std::wstring ReadRingTone0Sound() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"ControlPanel\\Sounds\\RingTone0", 0, 0, &key) != ERROR_SUCCESS) {
        return {};
    }
    wchar_t text[MAX_PATH] = {};
    // One character is held back from the zeroed buffer, so the text stays terminated even if the
    // stored data has no terminator.
    DWORD size = sizeof(text) - sizeof(wchar_t);
    DWORD type = 0;
    LONG result = RegQueryValueExW(key, L"Sound", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_SZ) return {};
    return text;
}

}  // namespace

int WaitSoundApplied(SoundKind wanted, const std::function<std::wstring()>& readSound,
                     const std::function<void(DWORD)>& sleep) {
    int misses = 0;
    for (int i = 0; i < kTries; ++i) {
        sleep(kTryMs);
        if (Shows(wanted, readSound())) return misses;
        ++misses;
    }
    // Ten misses therefore cost 11 sleeps, 5500 ms in all.
    sleep(kTryMs);
    return misses;
}

int WaitSoundApplied(SoundKind wanted) {
    return WaitSoundApplied(wanted, ReadRingTone0Sound, [](DWORD ms) { Sleep(ms); });
}

}  // namespace soundsettings
