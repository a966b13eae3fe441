// Window device contexts, and the hooks through which the window system hands them out
// (GetDC, GetWindowDC, BeginPaint, ReleaseDC, WM_ERASEBKGND's background).
#include "device_context.h"
#include "handset/errors.h"
#include "handset/host/user.h"
#include "object_table.h"

extern "C" int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr);

namespace hs::gdi {

// The geometry is fetched only to learn whether the window exists, then dropped: the DC is given
// the window and the area, not a position.
HDC CreateWindowDC(HWND hwnd, WindowArea area) {
    if (hwnd) {
        user::ClientGeometry geometry;
        if (!user::GetClientGeometry(hwnd, &geometry)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
    }
    // The DC of a NULL window (the whole screen) is a window DC too, so that ReleaseDC takes it back.
    return static_cast<HDC>(AddObject(DeviceContext::Create(DcKind::Window, hwnd, area)));
}

bool SetWindowDCPaintRegion(HDC hdc, const RECT* rects, size_t count) {
    DcLock lock(hdc);
    auto* dc = static_cast<DeviceContext*>(lock.object());
    if (!dc || dc->kind() != DcKind::Window) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // No rectangles means no restriction, not an empty region that would stop all drawing.
    if (count == 0 || !rects) {
        dc->SetPaintRegion(std::nullopt);
        return true;
    }
    RectSet set;
    for (size_t i = 0; i < count; ++i) set.Unite(RectSet(rects[i]));
    dc->SetPaintRegion(std::move(set));
    return true;
}

// True says that this is a window DC, not that it has a window: for a whole screen DC `hwnd`
// receives null.
bool WindowOfDC(HDC hdc, HWND* hwnd) {
    auto dc = LookupDc(hdc);
    if (!dc || dc->kind() != DcKind::Window) return false;
    if (hwnd) *hwnd = dc->window();
    return true;
}

bool ReleaseWindowDC(HDC hdc) {
    auto dc = LookupDc(hdc);
    if (!dc || dc->kind() != DcKind::Window) return false;
    // Gives up this function's own reference first, so that it does not keep the DC alive while
    // the table deletes it. A second release finds no DC above and returns false.
    dc.reset();
    return DeleteFromTable(hdc, false) == Deletion::Deleted;
}

namespace {

// user::DcKind is the window system's enum, not the DcKind used above. Paint DCs cover the client
// area like ordinary ones, and are then narrowed to `paintClip` if there is one.
HDC AcquireHook(HWND hwnd, user::DcKind kind, const RECT* paintClip) {
    HDC hdc = CreateWindowDC(hwnd, kind == user::DcKind::Window ? WindowArea::Window : WindowArea::Client);
    if (hdc && kind == user::DcKind::Paint && paintClip) SetWindowDCPaintRegion(hdc, paintClip, 1);
    return hdc;
}

int ReleaseHook(HWND, HDC hdc) {
    return ReleaseWindowDC(hdc) ? 1 : 0;
}

BOOL FillBackgroundHook(HDC hdc, const RECT* rect, HBRUSH brush) {
    return FillRect(hdc, rect, brush) != 0;
}

// The value matters little: its initializer runs during static initialization and installs the
// hooks as a side effect.
const bool g_hooksInstalled = [] {
    user::WindowDcHooks hooks;
    hooks.acquire = AcquireHook;
    hooks.release = ReleaseHook;
    hooks.fillBackground = FillBackgroundHook;
    user::SetWindowDcHooks(hooks);
    return true;
}();

}  // namespace

}  // namespace hs::gdi
