// The sound API of the shell library over the handset's sound module (see handset/snd.h).
#include "handset/snd.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "handset/host/sound.h"
#include "handset/host/text.h"

namespace {

constexpr wchar_t kRingTone0[] = L"ControlPanel\\Sounds\\RingTone0";
constexpr wchar_t kHandsetSound[] = L"Software\\Handset\\Sound";
constexpr wchar_t kVibrate[] = L"*vibrate*";
constexpr wchar_t kNone[] = L"*none*";
constexpr DWORD kDefaultApplyDelayMs = 700;
// As ApplyDelay, this value drops a pending write and schedules no new one.
constexpr DWORD kNever = 0xFFFFFFFF;

// On failure the output keeps its value, so callers that ignore the result start from an empty
// string.
bool ReadText(HKEY root, const wchar_t* key, const wchar_t* name, std::wstring* out) {
    wchar_t text[MAX_PATH] = {};
    if (FAILED(RegistryGetString(root, key, name, text, MAX_PATH))) return false;
    *out = text;
    return true;
}

bool ReadDword(HKEY root, const wchar_t* key, const wchar_t* name, DWORD* out) {
    return SUCCEEDED(RegistryGetDWORD(root, key, name, out));
}

bool WriteText(HKEY root, const wchar_t* key, const wchar_t* name, const std::wstring& value) {
    return SUCCEEDED(RegistrySetString(root, key, name, value.c_str()));
}

// An empty string is no mark, so a RingTone0 without a value counts as free to take a file.
bool IsMark(const std::wstring& sound) {
    return _wcsicmp(sound.c_str(), kVibrate) == 0 || _wcsicmp(sound.c_str(), kNone) == 0;
}

// The ring line's file: kept aside while RingTone0 shows a mark, else what RingTone0 plays.
std::wstring RingLineFile() {
    std::wstring file;
    if (ReadText(HKEY_CURRENT_USER, kHandsetSound, L"RingLine1", &file) && !file.empty()) return file;
    if (ReadText(HKEY_CURRENT_USER, kRingTone0, L"Sound", &file) && !file.empty() && !IsMark(file))
        return file;
    return {};
}

std::wstring DisplayName(const std::wstring& path) {
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
    // string. "\Windows\Rings\Aurora.wav" becomes "Aurora"; a name whose only dot comes first,
    // such as ".wav", stays whole.
    std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
    const size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos && dot > 0) name.resize(dot);
    return name;
}

void Fill(SNDFILEINFO* info, const std::wstring& path, SND_SOUNDTYPE type) {
    *info = SNDFILEINFO{};
    // The copy stops one short of MAX_PATH and wcsncpy adds no terminator to a longer string; the
    // zeroed struct supplies it.
    wcsncpy(info->szPathName, path.c_str(), MAX_PATH - 1);
    wcsncpy(info->szDisplayName, DisplayName(path).c_str(), MAX_PATH - 1);
    info->sstType = type;
}

bool IsSoundFile(const std::wstring& name) {
    const size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos) return false;
    std::wstring extension = name.substr(dot + 1);
    // Lowering the extension lets "aardvark.WAV" match "wav".
    for (wchar_t& c : extension) c = wchar_t(towlower(c));
    return extension == L"wav" || extension == L"mp3" || extension == L"ogg" || extension == L"oga" ||
           extension == L"flac";
}

// The sound files of one folder, by name ignoring case.
void ListFolder(const std::wstring& folder, std::vector<std::wstring>* paths) {
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    // A folder that is missing adds nothing, and the caller sees no error.
    if (search == INVALID_HANDLE_VALUE) return;
    std::vector<std::wstring> names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsSoundFile(found.cFileName))
            names.push_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // Only this folder's names are sorted, so a second call appends its files after those of the
    // first instead of mixing them.
    std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
        return _wcsicmp(a.c_str(), b.c_str()) < 0;
    });
    for (const std::wstring& name : names) paths->push_back(folder + L"\\" + name);
}

// The ring volume as a level 0 to 15: one nibble of "Ringer" (all eight alike on the phone).
int RingerLevel() {
    DWORD value = 0;
    // An unreadable volume plays at full level.
    if (!ReadDword(HKEY_CURRENT_USER, L"ControlPanel\\Volume", L"Ringer", &value)) return 15;
    // With 0x88888888 the lowest nibble gives level 8.
    return int(value & 0xF);
}

// The late write of RingTone0 after a change of all events: a newer change replaces a pending one;
// a pending write is made at once when the process ends.
class LateApply {
public:
    static LateApply& Get() {
        // The instance is created on first use and not deleted, so its mutex and thread stay valid
        // while the exit handler runs. Static initialisation happens once, hence the handler is
        // registered once.
        static LateApply* instance = [] {
            auto* made = new LateApply;
            std::atexit([] { Get().Flush(); });
            return made;
        }();
        return *instance;
    }

    // Returns at once; the write happens on the worker thread when due_ is reached. Replacing
    // pending_ and due_ restarts the delay: with 700 ms, changes at 0 and 500 ms give one write at
    // about 1200 ms, holding the second sound.
    void Schedule(std::wstring sound, DWORD delayMs) {
        std::unique_lock guard(lock_);
        pending_ = std::move(sound);
        has_pending_ = delayMs != kNever;
        due_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs == kNever ? 0 : delayMs);
        // Tells a worker that is already waiting that its deadline is out of date.
        ++generation_;
        // The thread starts with the first change. It blocks on lock_ until this method returns,
        // so it sees the complete new state.
        if (!worker_.joinable()) worker_ = std::thread([this] { Run(); });
        wake_.notify_all();
    }

private:
    void Run() {
        std::unique_lock guard(lock_);
        while (!ending_) {
            if (!has_pending_) {
                // A spurious wake does no harm, because the loop checks both flags again.
                wake_.wait(guard);
                continue;
            }
            const uint64_t generation = generation_;
            // True means the process is ending or a newer change came, so the loop starts over
            // with fresh values. False means the deadline passed with the same generation, and the
            // lock is held again for the write.
            if (wake_.wait_until(guard, due_, [&] { return ending_ || generation_ != generation; })) continue;
            WriteLocked();
        }
    }

    // The caller must hold lock_. Clearing the flag first keeps Flush and the worker from writing
    // the same change twice.
    void WriteLocked() {
        has_pending_ = false;
        WriteText(HKEY_CURRENT_USER, kRingTone0, L"Sound", pending_);
    }

    // Runs from the exit handler. A pending write is made here without waiting for due_, then the
    // worker is told to end.
    void Flush() {
        {
            std::lock_guard guard(lock_);
            if (has_pending_) WriteLocked();
            ending_ = true;
            wake_.notify_all();
        }
        // The join comes after the lock is released, since the worker needs lock_ to wake up and
        // see ending_.
        if (worker_.joinable()) worker_.join();
    }

    // Guards the pending sound, its deadline, both flags and the generation.
    std::mutex lock_;
    std::condition_variable wake_;
    std::thread worker_;
    std::wstring pending_;
    bool has_pending_ = false;
    bool ending_ = false;
    uint64_t generation_ = 0;
    std::chrono::steady_clock::time_point due_;
};

// An HSOUND is the address of one of these. SndOpen creates it and SndClose deletes it.
struct Sound {
    // Decoded once by SndOpen and shared with each voice, so playing again needs no further
    // decoding.
    std::shared_ptr<const hs::sound::Clip> clip;
    std::wstring path;
    // The last voice started for this sound; null before the first play and after SndStop takes
    // it.
    std::shared_ptr<hs::sound::Voice> voice;
};

// The open sounds of this process: handles are checked against it, SndStop walks it.
std::mutex g_sounds_lock;
// A handle is looked up by address before it is dereferenced, so a closed one that is no longer in
// the set yields E_HANDLE.
std::set<Sound*> g_sounds;

}  // namespace

extern "C" HRESULT SndGetSoundFileList(SND_EVENT event, DWORD locations, SNDFILEINFO** list, int* count) {
    if (!list || !count) return E_POINTER;
    *list = nullptr;
    *count = 0;
    // The outputs are already cleared, so a refused event also leaves a null list and a count of
    // 0.
    if (event != SND_EVENT_RINGTONELINE1) return E_INVALIDARG;
    std::vector<std::wstring> paths;
    if (locations & SND_LOCATION_WINDOWS) ListFolder(L"\\Windows\\Rings", &paths);
    if (locations & SND_LOCATION_USER) ListFolder(L"\\My Documents\\My Ringtones", &paths);
    if (paths.empty()) return S_OK;
    // The array is one LocalAlloc block that the caller releases with LocalFree. It may start
    // uninitialised because Fill assigns each entry whole.
    auto* entries = static_cast<SNDFILEINFO*>(LocalAlloc(LMEM_FIXED, paths.size() * sizeof(SNDFILEINFO)));
    if (!entries) return E_OUTOFMEMORY;
    for (size_t i = 0; i < paths.size(); ++i) Fill(&entries[i], paths[i], SND_SOUNDTYPE_FILE);
    *list = entries;
    *count = int(paths.size());
    return S_OK;
}

extern "C" HRESULT SndGetSound(SND_EVENT event, SNDFILEINFO* info) {
    if (!info) return E_POINTER;
    if (event == SND_EVENT_ALL) {
        std::wstring sound;
        // This reads what is stored, so a change still waiting in LateApply is not reported yet. A
        // missing value leaves the string empty, which counts as sound on.
        ReadText(HKEY_CURRENT_USER, kRingTone0, L"Sound", &sound);
        const SND_SOUNDTYPE type = _wcsicmp(sound.c_str(), kVibrate) == 0 ? SND_SOUNDTYPE_VIBRATE
                                   : _wcsicmp(sound.c_str(), kNone) == 0  ? SND_SOUNDTYPE_NONE
                                                                          : SND_SOUNDTYPE_ON;
        Fill(info, L"", type);
        return S_OK;
    }
    if (event != SND_EVENT_RINGTONELINE1) return E_INVALIDARG;
    const std::wstring file = RingLineFile();
    Fill(info, file, file.empty() ? SND_SOUNDTYPE_NONE : SND_SOUNDTYPE_FILE);
    return S_OK;
}

extern "C" HRESULT SndSetSound(SND_EVENT event, const SNDFILEINFO* info, BOOL suppressUI) {
    if (!info) return E_POINTER;
    if (event == SND_EVENT_ALL) {
        std::wstring sound;
        switch (info->sstType) {
            case SND_SOUNDTYPE_ON:
                // Turning sound on restores the ring line's file; if there is none, an empty
                // string is scheduled.
                sound = RingLineFile();
                break;
            case SND_SOUNDTYPE_VIBRATE:
                sound = kVibrate;
                break;
            case SND_SOUNDTYPE_NONE:
                sound = kNone;
                break;
            default:
                return E_INVALIDARG;
        }
        // The file stays aside while RingTone0 shows the mark.
        const std::wstring file = RingLineFile();
        // This has to precede the late write: once a mark replaces the path in RingTone0,
        // RingLine1 is the only place left that holds it. If saving fails, nothing is scheduled.
        if (!file.empty() && !WriteText(HKEY_CURRENT_USER, kHandsetSound, L"RingLine1", file)) return E_FAIL;
        DWORD delay = kDefaultApplyDelayMs;
        ReadDword(HKEY_LOCAL_MACHINE, kHandsetSound, L"ApplyDelay", &delay);
        // Success here means the change is scheduled, not that RingTone0 has been written.
        LateApply::Get().Schedule(sound, delay);
        return S_OK;
    }
    if (event != SND_EVENT_RINGTONELINE1) return E_INVALIDARG;
    const size_t length = wcsnlen(info->szPathName, MAX_PATH);
    // A length of MAX_PATH means no terminator was found within the array, so the path is refused
    // rather than cut.
    if (info->sstType != SND_SOUNDTYPE_FILE || length == 0 || length == MAX_PATH) return E_INVALIDARG;
    const std::wstring path(info->szPathName, length);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    if (!WriteText(HKEY_CURRENT_USER, kHandsetSound, L"RingLine1", path)) return E_FAIL;
    std::wstring current;
    ReadText(HKEY_CURRENT_USER, kRingTone0, L"Sound", &current);
    // While a mark shows, only RingLine1 changes and the phone stays silent or vibrating; the new
    // file reaches RingTone0 when sound is turned on again.
    if (!IsMark(current) && !WriteText(HKEY_CURRENT_USER, kRingTone0, L"Sound", path)) return E_FAIL;
    if (!suppressUI)
        OutputDebugStringW((L"Sound: confirmation: ringtone set to " + DisplayName(path) + L"\n").c_str());
    return S_OK;
}

extern "C" HRESULT SndOpen(LPCWSTR file, HSOUND* handle) {
    if (!handle) return E_POINTER;
    *handle = nullptr;
    if (!file || !*file) return E_INVALIDARG;
    auto clip = std::make_shared<hs::sound::Clip>();
    DWORD error = 0;
    std::string reason;
    // Decoding comes before the Sound is created, so a file that fails leaves no handle behind and
    // *handle stays null.
    if (!hs::sound::DecodeFile(file, clip.get(), &error, &reason)) {
        OutputDebugStringW(
            (L"SndOpen: " + std::wstring(file) + L": " + hs::FromUtf8(reason) + L"\n").c_str());
        return HRESULT_FROM_WIN32(error);
    }
    auto* sound = new Sound{std::move(clip), file, nullptr};
    std::lock_guard guard(g_sounds_lock);
    g_sounds.insert(sound);
    *handle = reinterpret_cast<HSOUND>(sound);
    return S_OK;
}

extern "C" HRESULT SndPlayAsync(HSOUND handle, DWORD flags) {
    if (flags != 0) return E_INVALIDARG;
    std::shared_ptr<hs::sound::Voice> previous;
    {
        std::lock_guard guard(g_sounds_lock);
        auto* sound = reinterpret_cast<Sound*>(handle);
        if (!g_sounds.count(sound)) return E_HANDLE;
        hs::sound::PlayOptions options;
        options.name = sound->path;
        // Read at each play, so a volume change takes effect with the next preview.
        options.level = RingerLevel();
        // The new voice starts before the old one is stopped, and the old one is stopped after the
        // lock is released.
        previous = std::exchange(sound->voice, hs::sound::Play(sound->clip, options));
    }
    if (previous) previous->Stop();
    return S_OK;
}

extern "C" HRESULT SndStop(SND_SCOPE scope, HSOUND) {
    if (scope != SND_SCOPE_PROCESS) return E_INVALIDARG;
    std::vector<std::shared_ptr<hs::sound::Voice>> voices;
    {
        std::lock_guard guard(g_sounds_lock);
        // Moving the voices out leaves null in each Sound; the sounds stay open and can be played
        // again. Collecting them first lets Stop run without the lock.
        for (Sound* sound : g_sounds)
            if (sound->voice) voices.push_back(std::move(sound->voice));
    }
    for (auto& voice : voices) voice->Stop();
    return S_OK;
}

extern "C" HRESULT SndClose(HSOUND handle) {
    std::unique_ptr<Sound> sound;
    {
        std::lock_guard guard(g_sounds_lock);
        auto* found = reinterpret_cast<Sound*>(handle);
        // Erasing and checking are one step under the lock, so of two closes of the same handle
        // only one gets ownership; the other returns E_HANDLE.
        if (!g_sounds.erase(found)) return E_HANDLE;
        sound.reset(found);
    }
    // The unique_ptr frees the Sound on return, after its voice has been stopped.
    if (sound->voice) sound->voice->Stop();
    return S_OK;
}
