// PlaySound: one sound at a time per process, a new one replacing the one that plays.
#include <windows.h>

#include <cstring>
#include <mutex>
#include <utility>

#include "handset/host/not_supported.h"
#include "handset/host/sound.h"
#include "handset/sound.h"

namespace {

std::mutex g_lock;
// Null, or the voice started last, which may have ended already; the SND_NOSTOP check therefore
// asks Ended() too.
std::shared_ptr<hs::sound::Voice> g_current;

std::shared_ptr<hs::sound::Voice> TakeCurrent() {
    std::lock_guard guard(g_lock);
    // A moved-from shared_ptr is null, so this takes the voice and clears g_current in one locked
    // step, and the caller stops it with the lock released.
    return std::move(g_current);
}

// A WAV image in memory tells its own size in its RIFF header.
bool MemorySize(const void* image, size_t* size) {
    const auto* bytes = static_cast<const unsigned char*>(image);
    if (std::memcmp(bytes, "RIFF", 4) != 0) return false;
    // The little-endian size field leaves out the tag and itself, 8 bytes: a field of 196 means an
    // image of 204 bytes.
    uint32_t chunk =
        uint32_t(bytes[4]) | uint32_t(bytes[5]) << 8 | uint32_t(bytes[6]) << 16 | uint32_t(bytes[7]) << 24;
    *size = size_t(chunk) + 8;
    return true;
}

}  // namespace

extern "C" BOOL PlaySoundW(LPCWSTR sound, HMODULE, DWORD flags) {
    if (!sound) {
        if (auto current = TakeCurrent()) current->Stop();
        return TRUE;
    }
    // SND_RESOURCE shares a bit with SND_MEMORY, so it needs the full comparison; a plain bit test
    // would refuse memory sounds as well.
    if ((flags & SND_RESOURCE) == SND_RESOURCE || (flags & SND_ALIAS)) {
        hs::NotSupported("PlaySoundW of a resource or an alias");
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    if (flags & SND_NOSTOP) {
        std::lock_guard guard(g_lock);
        if (g_current && !g_current->Ended()) return FALSE;
    }
    auto clip = std::make_shared<hs::sound::Clip>();
    std::string reason;
    DWORD error = 0;
    bool decoded;
    if (flags & SND_MEMORY) {
        size_t size = 0;
        decoded = MemorySize(sound, &size) && hs::sound::Decode(sound, size, clip.get(), &reason);
        error = ERROR_INVALID_DATA;
    } else {
        decoded = hs::sound::DecodeFile(sound, clip.get(), &error, &reason);
    }
    if (!decoded) {
        SetLastError(error);
        return FALSE;
    }
    hs::sound::PlayOptions options;
    options.name = flags & SND_MEMORY ? L"(memory)" : sound;
    // A synchronous call waits for the voice to end, so a loop is honoured only together with
    // SND_ASYNC.
    options.loop = (flags & SND_LOOP) && (flags & SND_ASYNC);
    std::shared_ptr<hs::sound::Voice> voice, previous;
    {
        // A PlaySound(NULL) that follows the start finds this sound current.
        std::lock_guard guard(g_lock);
        voice = hs::sound::Play(std::move(clip), options);
        previous = std::exchange(g_current, voice);
    }
    if (previous) previous->Stop();
    if (!(flags & SND_ASYNC)) voice->Wait(INFINITE);
    return TRUE;
}

extern "C" BOOL sndPlaySoundW(LPCWSTR sound, UINT flags) {
    // The mask drops the resource and alias bits, so a call through here is not refused for them.
    return PlaySoundW(sound, nullptr,
                      flags & (SND_ASYNC | SND_NODEFAULT | SND_MEMORY | SND_LOOP | SND_NOSTOP));
}
