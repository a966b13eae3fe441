// The wait after setting the sound of all events, until RingTone0 shows the new kind.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "ring_type.h"

namespace soundsettings {

// Up to 10 tries of a 500 ms sleep and a read of RingTone0 "Sound"; one more sleep ends a wait that
// never matched. Answers the number of reads that did not show the wanted kind.
int WaitSoundApplied(SoundKind wanted, const std::function<std::wstring()>& readSound,
                     const std::function<void(DWORD)>& sleep);
// The same over the registry and Sleep.
int WaitSoundApplied(SoundKind wanted);

}  // namespace soundsettings
