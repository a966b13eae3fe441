// What drawing and input need of the window system, and what it needs of drawing.
#pragma once

#include <cstdint>
#include <vector>

#include "handset/base.h"

namespace hs::user {

// Where a window's client area is on the screen and which parts of it are visible (not covered by
// windows above it, inside its parents, not hidden). `generation` changes whenever any window of
// the handset moves, shows, hides or changes z-order, so a device context can keep its clip until
// then. False for a handle that names no window.
struct ClientGeometry {
    RECT clientOnScreen{};      // the client area in screen coordinates
    std::vector<RECT> visible;  // screen coordinates, disjoint
    uint64_t generation = 0;
};
bool GetClientGeometry(HWND hwnd, ClientGeometry* geometry);
uint64_t WindowTableGeneration();

// Input from the touch screen and the phone's keys, routed as the window system routes it:
// pointer input to the capture window or the window under the point, keys to the foreground
// window's focus. Coordinates are screen pixels.
enum class PointerAction { Down, Move, Up };
bool InjectPointer(PointerAction action, int x, int y);
bool InjectKey(UINT virtualKey, bool down);
bool InjectChar(wchar_t character);

// Window device contexts come from the drawing module, which installs these hooks once (from a
// static initialiser of the library is fine: they are read at call time). Without them
// BeginPaint still validates and gives the right rcPaint, with a NULL hdc; GetDC gives NULL.
// The window system never calls a hook while it holds its own lock, so the hooks may call
// GetClientGeometry. Windows have no non-client area here: the window and the client area are
// the same rectangle.
enum class DcKind {
    Client,  // GetDC
    Window,  // GetWindowDC
    Paint,   // BeginPaint: also clipped to paintClip
};
struct WindowDcHooks {
    // A DC that draws on the screen inside `hwnd` (NULL: the whole screen), its origin at the
    // window's top-left, clipped to the visible area and, for Paint, to `paintClip` (client
    // coordinates).
    HDC (*acquire)(HWND hwnd, DcKind kind, const RECT* paintClip) = nullptr;
    // Gives back a DC from acquire; 1 when it was released, as ReleaseDC answers.
    int (*release)(HWND hwnd, HDC hdc) = nullptr;
    // Fills `rect` (DC coordinates) with a class background brush for WM_ERASEBKGND. The brush
    // may also be a system colour index plus one (COLOR_WINDOW + 1), as classes give it.
    BOOL (*fillBackground)(HDC hdc, const RECT* rect, HBRUSH brush) = nullptr;
};
void SetWindowDcHooks(const WindowDcHooks& hooks);

}  // namespace hs::user
