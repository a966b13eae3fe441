// Decoding with libsndfile from memory, so that a file is read once through the handset's files.
#include <sndfile.h>

#include <cmath>
#include <cstring>

#include <windows.h>
#include "handset/host/sound.h"

namespace hs::sound {
namespace {

// Turns a sound file's bytes into a Clip of interleaved float samples. Decode hands libsndfile a
// set of callbacks that read from a Memory cursor over the caller's bytes, then pulls frames in
// chunks until the end, an error or the sample limit. DecodeFile loads a whole file first and
// passes it on. The bytes are not copied, so they must stay in place until Decode returns.
struct Memory {
    const unsigned char* data;
    sf_count_t size;
    sf_count_t position;
};

sf_count_t Length(void* user) {
    return static_cast<Memory*>(user)->size;
}

// Gives the new position, or -1 with the old one kept when the target lies outside the data. The
// end itself is allowed: with 100 bytes, -10 from the end gives 90 and 0 gives 100.
sf_count_t Seek(sf_count_t offset, int whence, void* user) {
    auto* m = static_cast<Memory*>(user);
    sf_count_t base = whence == SEEK_CUR ? m->position : whence == SEEK_END ? m->size : 0;
    sf_count_t target = base + offset;
    if (target < 0 || target > m->size) return -1;
    m->position = target;
    return target;
}

// Shortens a request to the bytes left and gives 0 at the end.
sf_count_t Read(void* buffer, sf_count_t count, void* user) {
    auto* m = static_cast<Memory*>(user);
    sf_count_t left = m->size - m->position;
    if (count > left) count = left;
    if (count <= 0) return 0;
    std::memcpy(buffer, m->data + m->position, size_t(count));
    m->position += count;
    return count;
}

// Fills the write slot of the callback table; the file is opened for reading, so nothing is
// stored.
sf_count_t Write(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t Tell(void* user) {
    return static_cast<Memory*>(user)->position;
}

}  // namespace

// The limit counts samples over all channels, so a stereo second at 44100 uses 88200. After a
// failure the clip may hold part of the sound, so callers go by the result.
bool Decode(const void* data, size_t size, Clip* clip, std::string* error, size_t maxSamples) {
    Memory memory{static_cast<const unsigned char*>(data), sf_count_t(size), 0};
    SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (!file) {
        *error = std::string("no audio: ") + sf_strerror(nullptr);
        return false;
    }
    bool ok = true;
    if (info.channels < 1 || info.channels > 8 || info.samplerate < 1000 || info.samplerate > 384000) {
        *error = "unsupported channels or rate";
        ok = false;
    }
    clip->rate = info.samplerate;
    clip->channels = info.channels;
    clip->samples.clear();
    // An unsupported channel count has not returned yet, so the size is computed with at least one
    // channel.
    std::vector<float> chunk(4096 * size_t(info.channels > 0 ? info.channels : 1));
    while (ok) {
        sf_count_t got = sf_readf_float(file, chunk.data(), 4096);
        if (got <= 0) break;
        // Tested before the chunk is added, so the clip does not grow past the limit.
        if (clip->samples.size() + size_t(got) * info.channels > maxSamples) {
            *error = "too long";
            ok = false;
            break;
        }
        // A damaged float file may hold values that are no numbers: they play as silence.
        for (auto it = chunk.begin(); it != chunk.begin() + got * info.channels; ++it)
            if (!std::isfinite(*it)) *it = 0;
        clip->samples.insert(clip->samples.end(), chunk.begin(), chunk.begin() + got * info.channels);
    }
    // The loop stops the same way at the end and at a read error; this tells the two apart.
    if (ok && sf_error(file) != SF_ERR_NO_ERROR) {
        *error = std::string("broken audio: ") + sf_strerror(file);
        ok = false;
    }
    sf_close(file);
    return ok;
}

bool DecodeFile(const std::wstring& cePath, Clip* clip, DWORD* error, std::string* reason) {
    HANDLE file = CreateFileW(cePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = GetLastError();
        *reason = "cannot open";
        return false;
    }
    std::vector<unsigned char> bytes;
    DWORD size = GetFileSize(file, nullptr);
    bool read = size != INVALID_FILE_SIZE;
    if (read) {
        bytes.resize(size);
        DWORD done = 0;
        // An empty file has nothing to read and goes on to Decode; a short read counts as a
        // failure.
        read = size == 0 || (ReadFile(file, bytes.data(), size, &done, nullptr) && done == size);
    }
    CloseHandle(file);
    if (!read) {
        *error = ERROR_READ_FAULT;
        *reason = "cannot read";
        return false;
    }
    if (!Decode(bytes.data(), bytes.size(), clip, reason)) {
        *error = ERROR_INVALID_DATA;
        return false;
    }
    return true;
}

}  // namespace hs::sound
