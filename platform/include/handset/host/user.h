// What drawing and input need of the window system.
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
    RECT clientOnScreen{};          // the client area in screen coordinates
    std::vector<RECT> visible;      // screen coordinates, disjoint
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

}  // namespace hs::user
