/*
 * Answers questions about the screen's size, the standard sizes of window parts and a few system
 * parameters. Pixel sizes are fixed numbers multiplied by Scale, which is 1 or 2, while screen and
 * work area come from the frame buffer as it is turned at that moment. Results are worked out anew
 * on each call and nothing is cached, so a rotation or a changed registry value shows up in the
 * next answer.
 */
#include "metrics.h"

#include <cstring>
#include <cwchar>
#include <string>

#include "handset/host/root.h"
#include "handset/host/screen.h"
#include "handset/registry.h"
#include "handset/user.h"
#include "user_state.h"

namespace hs::user {

namespace {
constexpr int kTaskBarHeight = 26;  // at scale 1
constexpr const wchar_t* kPlatformType = L"PocketPC";
constexpr const wchar_t* kOemInfo = L"Pelara Handset";

// The size is given in bytes and must include the terminator: "PocketPC" needs 9 characters of
// room. If the buffer is too short nothing is written.
BOOL CopyText(const wchar_t* text, UINT bytes, PVOID out) {
    const size_t need = (std::wcslen(text) + 1) * sizeof(wchar_t);
    if (!out || bytes < need) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(out, text, need);
    return TRUE;
}

// The phone's kind, "PocketPC" or "SmartPhone", as HKLM Software\Handset "PlatformType" sets it.
std::wstring PlatformType() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Handset", 0, 0, &key) != ERROR_SUCCESS)
        return kPlatformType;
    wchar_t text[64] = {};
    // One element less than the array is offered, and the array starts zeroed, so text stored
    // without a terminator still ends properly.
    DWORD type = 0, size = sizeof text - sizeof(wchar_t);
    const LONG read =
        RegQueryValueExW(key, L"PlatformType", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    // A missing, empty or overlong value, or one that isn't a string, falls back to the default
    // type.
    if (read != ERROR_SUCCESS || type != REG_SZ || text[0] == 0) return kPlatformType;
    return text;
}
}  // namespace

int Scale() {
    HandsetSize size = ScreenSize();
    // Judged by the shorter side, so turning the display doesn't change the scale: 320x240 gives
    // 1, 640x480 gives 2.
    return (size.width < size.height ? size.width : size.height) >= 480 ? 2 : 1;
}

RECT ScreenRect() {
    const screen::FrameBuffer frame = screen::Screen();  // as the display is turned now
    return RECT{0, 0, frame.width, frame.height};
}

RECT WorkArea() {
    RECT r = ScreenRect();
    // Only the top is cut, by 26 pixels at scale 1 and 52 at scale 2.
    r.top = kTaskBarHeight * Scale();
    return r;
}

}  // namespace hs::user

using namespace hs::user;

extern "C" int GetSystemMetrics(int nIndex) {
    const RECT screen = ScreenRect();
    const RECT work = WorkArea();
    const int s = Scale();
    switch (nIndex) {
        case SM_CXSCREEN:
        case SM_CXVIRTUALSCREEN:
        case SM_CXFULLSCREEN:
            return screen.right;
        case SM_CYSCREEN:
        case SM_CYVIRTUALSCREEN:
            return screen.bottom;
        case SM_CYFULLSCREEN:
            // On a screen 320 pixels high at scale 1 this is 320 - 26 = 294. The full-screen width
            // above equals the screen width because the task bar takes nothing from the sides.
            return work.bottom - work.top;
        case SM_CXVSCROLL:
        case SM_CYHSCROLL:
        case SM_CYVSCROLL:
        case SM_CXHSCROLL:
        case SM_CYVTHUMB:
        case SM_CXHTHUMB:
            return 13 * s;
        case SM_CYCAPTION:
        case SM_CYMENU:
            return 26 * s;
        case SM_CXBORDER:
        case SM_CYBORDER:
            // Stays one pixel at both scales.
            return 1;
        case SM_CXDLGFRAME:
        case SM_CYDLGFRAME:
            return 3 * s;
        case SM_CXEDGE:
        case SM_CYEDGE:
            return 2 * s;
        case SM_CXICON:
        case SM_CYICON:
        case SM_CXCURSOR:
        case SM_CYCURSOR:
            return 32 * s;
        case SM_CXSMICON:
        case SM_CYSMICON:
            return 16 * s;
        case SM_CXICONSPACING:
        case SM_CYICONSPACING:
            return 64 * s;
        case SM_CXDOUBLECLK:
        case SM_CYDOUBLECLK:
            return 8 * s;
        case SM_MOUSEPRESENT:
        case SM_CMOUSEBUTTONS:
        case SM_CMONITORS:
            return 1;
        case SM_DEBUG:
            return 0;
        default:
            // An unknown index returns 0, as SM_DEBUG does; only the unknown one sets the error.
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
    }
}

// For the two text actions uiParam is the buffer size in bytes; the work area ignores it and needs
// only a pointer.
extern "C" BOOL SystemParametersInfoW(UINT uiAction, UINT uiParam, PVOID pvParam, UINT) {
    switch (uiAction) {
        case SPI_GETWORKAREA:
            if (!pvParam) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
            *static_cast<RECT*>(pvParam) = WorkArea();
            return TRUE;
        case SPI_GETPLATFORMTYPE:
            return CopyText(PlatformType().c_str(), uiParam, pvParam);
        case SPI_GETOEMINFO:
            return CopyText(kOemInfo, uiParam, pvParam);
        default:
            Unsupported("SystemParametersInfo with this action");
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
    }
}
