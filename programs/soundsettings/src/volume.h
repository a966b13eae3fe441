// Volumes as the phone stores them: a 4-bit level repeated in all eight nibbles of a DWORD.
#pragma once

#include <windows.h>

namespace soundsettings {

// Percent of a stored volume: level n gives n * 100 / 15; a value whose nibbles differ gives 40.
int VolumeToPercent(DWORD value);
// The stored value of a percent (clamped to 0..100): level n = (p + 5.666) / 6.666, at most 15, at
// least 1 above 0 %.
DWORD PercentToVolume(int percent);
// The ring category's volume 0 to 5 that goes with a ring percent.
DWORD PercentToInitVol(int percent);

}  // namespace soundsettings
