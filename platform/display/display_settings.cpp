/*
 * Turns the screen and answers display-mode requests; orientation is the one setting that can
 * change. ChangeDisplaySettingsExW either fills in the fields asked for or hands the wanted
 * orientation to Rotate. Rotate notes the windows that span the old width, switches the screen,
 * refits those windows and then broadcasts the change, so a window hears of the rotation after the
 * refitting.
 */
#include <algorithm>
#include <vector>

#include "../user/metrics.h"
#include "../user/window_table.h"
#include "handset/display.h"
#include "handset/host/display.h"
#include "handset/host/screen.h"
#include "handset/user.h"

namespace hs::display {

namespace {
constexpr DWORD kAllOrientations = DMDO_0 | DMDO_90 | DMDO_180 | DMDO_270;

// Compares whole values: an OR of two orientations is a mask, not a position the screen can take.
bool Valid(DWORD orientation) {
    return orientation == DMDO_0 || orientation == DMDO_90 || orientation == DMDO_180 ||
           orientation == DMDO_270;
}

struct Placed {
    HWND hwnd;
    RECT rect;
};

// Top-level windows that span the screen's width: they follow the new shape.
std::vector<Placed> FullWidthWindows(int screenWidth) {
    std::vector<Placed> out;
    // Held only while the rectangles are copied; Rotate moves the windows after it is released.
    user::Lock lock;
    for (user::WindowRecord* w : user::Siblings(0)) {
        if (w->x <= 0 && w->x + w->cx >= screenWidth) {
            out.push_back(Placed{user::ToHwnd(w->hwnd), RECT{w->x, w->y, w->x + w->cx, w->y + w->cy}});
        }
    }
    return out;
}
}  // namespace

bool Rotate(DWORD orientation) {
    if (!Valid(orientation)) return false;
    const RECT before = user::ScreenRect();
    if (screen::Orientation() == orientation) return true;
    // Must come before SetOrientation, because "full width" is judged against the old width.
    const std::vector<Placed> full = FullWidthWindows(before.right);
    screen::SetOrientation(orientation);
    const RECT after = user::ScreenRect();
    for (const Placed& p : full) {
        // A window of the lower half (a menu bar, the input panel) keeps its height at its
        // distance from the bottom; the others keep their distances from the top and the bottom.
        const int bottomGap = before.bottom - p.rect.bottom, height = p.rect.bottom - p.rect.top;
        // From 480x640 to 640x480, a bar at 588..640 has gap 0 and height 52 and lands at
        // 428..480. A dialog at 52..588 has gap 52 and becomes 52..428.
        const int bottom = std::max<int>(after.bottom - bottomGap, 0);
        const int top = p.rect.top > before.bottom / 2 ? bottom - height : std::min<int>(p.rect.top, bottom);
        SetWindowPos(p.hwnd, nullptr, 0, top, after.right, bottom - top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    InvalidateRect(nullptr, nullptr, TRUE);
    SendNotifyMessageW(HWND_BROADCAST, WM_SETTINGCHANGE, kRotationSetting, 0);
    return true;
}

}  // namespace hs::display

extern "C" LONG ChangeDisplaySettingsExW(LPCWSTR lpszDeviceName, LPDEVMODEW lpDevMode, HWND hwnd,
                                         DWORD dwflags, LPVOID) {
    if (lpszDeviceName || hwnd || !lpDevMode) return DISP_CHANGE_BADPARAM;
    const DWORD fields = lpDevMode->dmFields;
    if (dwflags & CDS_TEST) {
        const hs::screen::FrameBuffer frame = hs::screen::Screen();
        if (fields & DM_DISPLAYQUERYORIENTATION)
            lpDevMode->dmDisplayOrientation = hs::display::kAllOrientations;
        // Shares its field with the orientation query above, so when both flags are set the
        // current orientation is what the caller gets.
        if (fields & DM_DISPLAYORIENTATION) lpDevMode->dmDisplayOrientation = hs::screen::Orientation();
        if (fields & DM_PELSWIDTH) lpDevMode->dmPelsWidth = DWORD(frame.width);
        if (fields & DM_PELSHEIGHT) lpDevMode->dmPelsHeight = DWORD(frame.height);
        if (fields & DM_BITSPERPEL) lpDevMode->dmBitsPerPel = 16;
        return DISP_CHANGE_SUCCESSFUL;
    }
    // Refused by the flags alone, even when the values equal the current mode.
    if (fields & (DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL)) return DISP_CHANGE_BADMODE;
    if (!(fields & DM_DISPLAYORIENTATION)) return DISP_CHANGE_SUCCESSFUL;
    return hs::display::Rotate(lpDevMode->dmDisplayOrientation) ? DISP_CHANGE_SUCCESSFUL
                                                                : DISP_CHANGE_BADMODE;
}
