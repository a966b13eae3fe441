/*
 * Wraps the registry, process and string table calls used by the pages, turning their results into
 * plain success flags or texts. The key paths are kept here so that readers, writers and watchers
 * of a value name the same place. The functions hold no state and can be called in any order.
 */
#include "settings_store.h"

#include <cstdarg>
#include <cwchar>
#include <vector>

namespace soundsettings {

const wchar_t kProfileKey[] = L"\\SOFTWARE\\Qor\\QorHome\\PROFILE";
const wchar_t kOverridesKey[] = L"ControlPanel\\Notifications\\ShellOverrides";
const wchar_t kVolumeKey[] = L"\\ControlPanel\\Volume";
const wchar_t kRingCategoryKey[] = L"ControlPanel\\SoundCategories\\Ring";
const wchar_t kOverlayKey[] = L"Software\\Qor\\VolumeOverlay";
const wchar_t kSorvaneKey[] = L"SOFTWARE\\Qor\\QorSorvane";
const wchar_t kRingTone0Key[] = L"ControlPanel\\Sounds\\RingTone0";
const wchar_t kWeatherKey[] = L"\\SOFTWARE\\Qor\\Pelara2D\\Weather\\Settings";

bool ReadDword(HKEY root, const wchar_t* key, const wchar_t* name, DWORD* value) {
    return SUCCEEDED(RegistryGetDWORD(root, key, name, value));
}

bool WriteDword(HKEY root, const wchar_t* key, const wchar_t* name, DWORD value) {
    return SUCCEEDED(RegistrySetDWORD(root, key, name, value));
}

// The value is assigned only after a successful read, so on failure the caller keeps what it had
// before.
bool ReadText(HKEY root, const wchar_t* key, const wchar_t* name, std::wstring* value) {
    wchar_t text[MAX_PATH] = {};
    if (FAILED(RegistryGetString(root, key, name, text, MAX_PATH))) return false;
    *value = text;
    return true;
}

bool WriteText(HKEY root, const wchar_t* key, const wchar_t* name, const std::wstring& value) {
    return SUCCEEDED(RegistrySetString(root, key, name, value.c_str()));
}

void Trace(const wchar_t* format, ...) {
    wchar_t text[512];
    va_list args;
    va_start(args, format);
    vswprintf(text, 512, format, args);
    va_end(args);
    OutputDebugStringW((std::wstring(L"[QorSoundSetting]: ") + text + L"\n").c_str());
}

bool StartProgram(const wchar_t* program, const wchar_t* arguments) {
    // CreateProcessW takes a writable command line, so the text is copied with its terminator. The
    // arguments must not be null, as their length is measured.
    std::vector<wchar_t> line(arguments, arguments + wcslen(arguments) + 1);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                        &process)) {
        Trace(L"CreateProcess %ls %ls failed %lu", program, arguments, GetLastError());
        return false;
    }
    // Closing the handles does not end the program; it runs on by itself and nobody waits for it.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

std::wstring LoadText(HINSTANCE instance, UINT id) {
    wchar_t text[512] = {};
    // A missing text has length 0 and gives an empty string; a longer one is cut to 511 characters
    // by the buffer.
    if (LoadStringW(instance, id, text, 512) <= 0) return {};
    return text;
}

}  // namespace soundsettings
