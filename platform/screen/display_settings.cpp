// The display's settings, kept in the handset's shared region: what ChangeDisplaySettingsExW
// reads and sets.
#include <atomic>

#include "handset/display.h"
#include "handset/host/region.h"
#include "handset/host/screen.h"

namespace {

// Laid over the section's raw memory: no constructor runs here and no initialiser is passed, so
// the first read gives whatever the section holds.
struct DisplayState {
    std::atomic<uint32_t> orientation;  // DMDO_*
};

DisplayState& State() {
    // Looked up once per process. The atomic itself lies in the shared section, so a store here is
    // what the next read in another process finds.
    static DisplayState* state =
        static_cast<DisplayState*>(hs::RegionSection("display", sizeof(DisplayState)));
    return *state;
}

// The answer to DM_DISPLAYQUERYORIENTATION, one bit for each rotation. DMDO_0 is zero and so has
// no bit of its own.
constexpr DWORD kRotations = DMDO_90 | DMDO_180 | DMDO_270;
constexpr DWORD kKnownFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFLAGS |
                               DM_DISPLAYFREQUENCY | DM_DISPLAYORIENTATION | DM_DISPLAYQUERYORIENTATION;
constexpr DWORD kBitsPerPixel = 16;
constexpr DWORD kFrequency = 60;

// Compares whole values rather than testing against kRotations, which would let combinations
// through: 3 is DMDO_90 | DMDO_180 and no orientation.
bool IsOrientation(DWORD value) {
    return value == DMDO_0 || value == DMDO_90 || value == DMDO_180 || value == DMDO_270;
}

}  // namespace

extern "C" LONG ChangeDisplaySettingsExW(LPCWSTR lpszDeviceName, LPDEVMODEW lpDevMode, HWND hwnd,
                                         DWORD dwflags, LPVOID lParam) {
    // The null test must come before the reads of dmSize and dmFields. These checks also come
    // before the flags, so a call wrong in both ways gets DISP_CHANGE_BADPARAM.
    if (lpszDeviceName || hwnd || lParam || !lpDevMode || lpDevMode->dmSize < sizeof(DEVMODEW) ||
        (lpDevMode->dmFields & ~kKnownFields)) {
        return DISP_CHANGE_BADPARAM;
    }
    if (dwflags & ~(CDS_TEST | CDS_RESET | CDS_UPDATEREGISTRY)) return DISP_CHANGE_BADFLAGS;
    const hs::screen::FrameBuffer screen = hs::screen::Screen();
    const DWORD fields = lpDevMode->dmFields;
    // With CDS_TEST the call is a query: only the fields asked for are written back and nothing is
    // set, even if CDS_RESET is given too.
    if (dwflags & CDS_TEST) {
        if (fields & DM_DISPLAYORIENTATION) lpDevMode->dmDisplayOrientation = State().orientation.load();
        if (fields & DM_DISPLAYQUERYORIENTATION) lpDevMode->dmDisplayQueryOrientation = kRotations;
        if (fields & DM_PELSWIDTH) lpDevMode->dmPelsWidth = DWORD(screen.width);
        if (fields & DM_PELSHEIGHT) lpDevMode->dmPelsHeight = DWORD(screen.height);
        if (fields & DM_BITSPERPEL) lpDevMode->dmBitsPerPel = kBitsPerPixel;
        if (fields & DM_DISPLAYFREQUENCY) lpDevMode->dmDisplayFrequency = kFrequency;
        if (fields & DM_DISPLAYFLAGS) lpDevMode->dmDisplayFlags = 0;
        return DISP_CHANGE_SUCCESSFUL;
    }
    // The screen's mode is fixed when the handset is made: only what it is now can be asked for.
    if (((fields & DM_PELSWIDTH) && lpDevMode->dmPelsWidth != DWORD(screen.width)) ||
        ((fields & DM_PELSHEIGHT) && lpDevMode->dmPelsHeight != DWORD(screen.height)) ||
        ((fields & DM_BITSPERPEL) && lpDevMode->dmBitsPerPel != kBitsPerPixel) ||
        ((fields & DM_DISPLAYFREQUENCY) && lpDevMode->dmDisplayFrequency != kFrequency)) {
        return DISP_CHANGE_BADMODE;
    }
    // Stored last, so a refused mode leaves the orientation alone: DMDO_0 together with a width of
    // 800 on a 480 wide screen has already returned.
    if (fields & DM_DISPLAYORIENTATION) {
        if (!IsOrientation(lpDevMode->dmDisplayOrientation)) return DISP_CHANGE_BADMODE;
        State().orientation.store(lpDevMode->dmDisplayOrientation);
    }
    return DISP_CHANGE_SUCCESSFUL;
}
