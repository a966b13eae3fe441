// The registry values the sound settings read and write, and the program's trace lines.
#pragma once

#include <windows.h>

#include <string>

namespace soundsettings {

// HKLM \SOFTWARE\Qor\QorHome\PROFILE: STATE and CONTRLSTATE.
extern const wchar_t kProfileKey[];
// HKCU ControlPanel\Notifications\ShellOverrides: SavedVolume, SavedRingerVolume.
extern const wchar_t kOverridesKey[];
extern const wchar_t kVolumeKey[];        // HKCU \ControlPanel\Volume: Volume, Ringer
extern const wchar_t kRingCategoryKey[];  // HKCU ControlPanel\SoundCategories\Ring: InitVol
extern const wchar_t kOverlayKey[];       // HKLM Software\Qor\VolumeOverlay: SimpleMode
extern const wchar_t kSorvaneKey[];       // HKLM SOFTWARE\Qor\QorSorvane: SoundOption_AllEnableEvent
extern const wchar_t kRingTone0Key[];     // HKCU ControlPanel\Sounds\RingTone0: Sound, Script
extern const wchar_t kWeatherKey[];       // HKLM \SOFTWARE\Qor\Pelara2D\Weather\Settings

bool ReadDword(HKEY root, const wchar_t* key, const wchar_t* name, DWORD* value);
bool WriteDword(HKEY root, const wchar_t* key, const wchar_t* name, DWORD value);
// Up to 260 characters.
bool ReadText(HKEY root, const wchar_t* key, const wchar_t* name, std::wstring* value);
bool WriteText(HKEY root, const wchar_t* key, const wchar_t* name, const std::wstring& value);

// One debug-output line "[QorSoundSetting]: " and the formatted text.
void Trace(const wchar_t* format, ...);

// Starts a program of the phone with its command line; false (traced) when it cannot start.
bool StartProgram(const wchar_t* program, const wchar_t* arguments);

// A text of the program's string table ("" when missing).
std::wstring LoadText(HINSTANCE instance, UINT id);

}  // namespace soundsettings
