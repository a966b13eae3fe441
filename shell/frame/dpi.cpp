/*
 * Reads display capabilities from the screen DC and scales 96 dpi lengths.
 */
#include "frame/dpi.h"

#include <cstdlib>

namespace {

int ReadDpi(int index) {
    int dpi = GetDisplayCaps(index);
    return dpi > 0 ? dpi : 96;  // without a screen DC lengths stay as given
}

}  // namespace

int GetDisplayCaps(int index) {
    HDC screen = GetDC(nullptr);
    if (screen == nullptr) return -1;
    int value = GetDeviceCaps(screen, index);
    ReleaseDC(nullptr, screen);
    return value;
}

int ScaleByDpi(int value, int dpi) {
    // Adding 48, half of 96, rounds to nearest: -5 at 144 dpi gives (720 + 48) / 96 = 8, returned
    // as -8.
    int scaled = (std::abs(value) * dpi + 48) / 96;
    return value < 0 ? -scaled : scaled;
}

int GetHorizontalDpi() {
    static const int dpi = ReadDpi(LOGPIXELSX);
    return dpi;
}

int GetVerticalDpi() {
    static const int dpi = ReadDpi(LOGPIXELSY);
    return dpi;
}
