// Sounds: PlaySound and sndPlaySound (the handset's sound module plays them; see host/sound.h).
#pragma once

#include "handset/base.h"

#define SND_SYNC 0x0000
#define SND_ASYNC 0x0001
#define SND_NODEFAULT 0x0002
#define SND_MEMORY 0x0004
#define SND_LOOP 0x0008
#define SND_NOSTOP 0x0010
#define SND_NOWAIT 0x00002000
#define SND_ALIAS 0x00010000
#define SND_FILENAME 0x00020000
#define SND_RESOURCE 0x00040004

#ifdef __cplusplus
extern "C" {
#endif

// A null sound stops the sound PlaySound plays in this process; a synchronous play returns when the
// sound has ended or been stopped.
BOOL PlaySoundW(LPCWSTR pszSound, HMODULE hmod, DWORD fdwSound);
BOOL sndPlaySoundW(LPCWSTR lpszSoundName, UINT fuSound);

#ifdef __cplusplus
}
#endif

#define PlaySound PlaySoundW
#define sndPlaySound sndPlaySoundW
