// Turning the display, as the display settings and the handset tool do it.
#pragma once

#include "handset/base.h"

namespace hs::display {

// WM_SETTINGCHANGE's wParam after a rotation.
constexpr WPARAM kRotationSetting = 0x3002;

// Turns the display to `orientation` (0, DMDO_90, DMDO_180, DMDO_270): the screen's sides swap
// where the turn asks it, every top-level window as wide as the screen is laid over the new
// width (keeping its distances from the top and the bottom; one in the lower half, such as a
// menu bar, its height and its distance from the bottom) and gets WM_SIZE, then every top-level
// window gets WM_SETTINGCHANGE (0x3002). False for any other value.
bool Rotate(DWORD orientation);

}  // namespace hs::display
