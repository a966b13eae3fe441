// The shell library's sound API: the sound of each event (the ring line's file, or the whole phone
// on, vibrating or silent), the ringtone files a user can pick, and previews of sound files. The
// handset's sound module decodes and plays them (see host/sound.h); a preview plays at the ring
// volume, HKCU ControlPanel\Volume "Ringer" (level n of 15 gives the gain n / 15).
//
// Where the handset keeps the sounds: HKCU ControlPanel\Sounds\RingTone0 "Sound" is what the first
// ring line plays (its file, or "*vibrate*" / "*none*" while the phone vibrates or is silent);
// HKCU Software\Handset\Sound "RingLine1" keeps the ring line's file meanwhile. Setting the sound
// of all events applies to RingTone0 late, as on the phone: after HKLM Software\Handset\Sound
// "ApplyDelay" milliseconds (700 when missing; 0xFFFFFFFF: never).
#pragma once

#include "handset/base.h"
#include "handset/errors.h"

// The enumerations have int's range in C++: a caller's other value is refused, not undefined.
#ifdef __cplusplus
#define HS_SND_ENUM(name) enum name : int
#else
#define HS_SND_ENUM(name) enum name
#endif

typedef HS_SND_ENUM(SND_EVENT){
    SND_EVENT_ALL = 0,            // every event: only its type (on, vibrate, none) is kept
    SND_EVENT_RINGTONELINE1 = 1,  // the first ring line
} SND_EVENT;

typedef HS_SND_ENUM(SND_SOUNDTYPE){
    SND_SOUNDTYPE_ON = 0,
    SND_SOUNDTYPE_FILE = 1,
    SND_SOUNDTYPE_VIBRATE = 2,
    SND_SOUNDTYPE_NONE = 3,
} SND_SOUNDTYPE;

typedef struct {
    WCHAR szPathName[MAX_PATH];
    WCHAR szDisplayName[MAX_PATH];  // the file's name without its extension
    SND_SOUNDTYPE sstType;
} SNDFILEINFO;

// Where SndGetSoundFileList looks, in this order: "\Windows\Rings", then "\My Documents\My
// Ringtones"; each folder's sound files (.wav, .mp3, .ogg, .oga, .flac) by name.
#define SND_LOCATION_WINDOWS 0x00000001
#define SND_LOCATION_USER 0x00000002
#define SND_LOCATION_ALL 0xFFFFFFFF

typedef HS_SND_ENUM(SND_SCOPE){
    SND_SCOPE_PROCESS = 1,  // SndStop: every preview this process started
} SND_SCOPE;

DECLARE_HANDLE(HSOUND);

#ifdef __cplusplus
extern "C" {
#endif

// The ring line's sound files; *ppSoundFileList (NULL when there are none) goes back with
// LocalFree.
HRESULT SndGetSoundFileList(SND_EVENT seSoundEvent, DWORD grfLocations, SNDFILEINFO** ppSoundFileList,
                            int* pcSoundFileList);
// SND_EVENT_ALL: sstType on, vibrate or none, as RingTone0 shows it now. SND_EVENT_RINGTONELINE1:
// its file (SND_SOUNDTYPE_FILE), or SND_SOUNDTYPE_NONE when it has none.
HRESULT SndGetSound(SND_EVENT seSoundEvent, SNDFILEINFO* pSoundFileInfo);
// SND_EVENT_ALL takes on, vibrate or none; SND_EVENT_RINGTONELINE1 takes an existing file. Without
// fSuppressUI the phone would confirm the new ringtone: the handset writes the confirmation to the
// debug log instead of drawing it.
HRESULT SndSetSound(SND_EVENT seSoundEvent, const SNDFILEINFO* pSoundFileInfo, BOOL fSuppressUI);
// Decodes the file at once, so that a play starts without delay; what is no audio fails with
// HRESULT_FROM_WIN32(ERROR_INVALID_DATA).
HRESULT SndOpen(LPCWSTR pszSoundFile, HSOUND* phSound);
// Starts the sound from its beginning (one that plays already starts again); dwFlags must be 0.
HRESULT SndPlayAsync(HSOUND hSound, DWORD dwFlags);
HRESULT SndStop(SND_SCOPE scope, HSOUND hSound);
// Stops the sound if it plays and frees the handle.
HRESULT SndClose(HSOUND hSound);

#ifdef __cplusplus
}
#endif
