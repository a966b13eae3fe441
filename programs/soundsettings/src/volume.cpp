/*
 * Converts between percent, the stored nibble pattern and the ring category's 0 to 5.
 */
#include "volume.h"

#include <algorithm>

namespace soundsettings {

int VolumeToPercent(DWORD value) {
    const DWORD level = value & 0xF;
    for (int shift = 4; shift < 32; shift += 4) {
        if (((value >> shift) & 0xF) != level) return 40;
    }
    return static_cast<int>(level * 100 / 15);
}

DWORD PercentToVolume(int percent) {
    percent = std::clamp(percent, 0, 100);
    // The cast truncates: 37 gives 42.666 / 6.666 = 6.4, level 6, stored as 0x66666666.
    DWORD level = static_cast<DWORD>((percent + 5.666) / 6.666);
    level = std::min<DWORD>(level, 15);
    // Keeps 1 %, which lies right on the edge of level 1, from becoming silent through rounding.
    if (percent > 0) level = std::max<DWORD>(level, 1);
    const DWORD byte = level * 16 + level;
    return byte | byte << 8 | byte << 16 | byte << 24;
}

DWORD PercentToInitVol(int percent) {
    if (percent <= 0) return 0;
    if (percent < 36.66) return 1;
    if (percent < 56.658) return 2;
    if (percent < 76.656) return 3;
    if (percent < 96.654) return 4;
    return 5;
}

}  // namespace soundsettings
