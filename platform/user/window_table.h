// The window table in the shared section: handles, the tree of parents and owners, z-order,
// geometry and visibility. Everything here runs under the window system's lock.
#pragma once

#include <cstdint>
#include <vector>

#include "handset/base.h"
#include "rects.h"
#include "user_state.h"

namespace hs::user {

inline uint32_t HandleValue(HWND h) {
    uintptr_t v = reinterpret_cast<uintptr_t>(h);
    return v > 0xFFFFFFFFu ? 0 : uint32_t(v);
}
inline HWND ToHwnd(uint32_t v) {
    return reinterpret_cast<HWND>(uintptr_t(v));
}

// The window a handle names, or null.
WindowRecord* Win(uint32_t hwnd);
inline WindowRecord* Win(HWND hwnd) {
    return Win(HandleValue(hwnd));
}
// The same, with ERROR_INVALID_WINDOW_HANDLE when there is none.
WindowRecord* WinOrFail(uint32_t hwnd);
inline WindowRecord* WinOrFail(HWND hwnd) {
    return WinOrFail(HandleValue(hwnd));
}
WindowText& TextOf(const WindowRecord& w);

inline bool IsChildStyle(const WindowRecord& w) {
    return w.parent != 0;
}
WindowRecord* ParentOf(const WindowRecord& w);
// It and every parent visible.
bool IsShown(const WindowRecord& w);
bool IsSelfOrDescendant(uint32_t hwnd, uint32_t ancestor);
uint32_t TopLevelOf(uint32_t hwnd);
int Depth(const WindowRecord& w);

// Siblings under `parent` (0: the top-level windows), nearest the top first.
std::vector<WindowRecord*> Siblings(uint32_t parent);
// Top-level windows that `owner` owns, directly or through others, bottom first.
std::vector<WindowRecord*> OwnedWindows(uint32_t owner);
// Every window below `root` (not root itself), parents before their children.
std::vector<WindowRecord*> Descendants(uint32_t root);
bool IsAbove(const WindowRecord& a, const WindowRecord& b);

// Where things are on the screen.
RECT ScreenRect(const WindowRecord& w);
POINT ClientOrigin(const WindowRecord& w);
inline RECT ClientRect(const WindowRecord& w) {
    return RECT{0, 0, w.cx, w.cy};
}
// What of the window's client area can be seen, in screen coordinates.
std::vector<RECT> VisibleRects(const WindowRecord& w);
// The shown, enabled window deepest under a screen point (with `enabledOnly` false, disabled
// windows count too); 0 when none. A disabled top-level window stops the search.
uint32_t WindowAt(int x, int y, bool enabledOnly);

// Z-order among siblings; the topmost band of top-level windows stays above the others.
void PlaceTop(WindowRecord& w);
void PlaceBottom(WindowRecord& w);
void PlaceBelow(WindowRecord& w, const WindowRecord& above);

// A free slot with its new handle, zero-filled otherwise; null when the table is full.
WindowRecord* AllocWindow();
// Frees the slot and forgets every reference to the window (update, focus, capture, foreground).
void FreeWindow(Lock& lock, WindowRecord& w);

// Paint bookkeeping: the update region is kept as its bounding box.
bool HasUpdate(const WindowRecord& w);
void AddUpdate(Lock& lock, WindowRecord& w, const RECT& clientRect, bool erase);
void ClearUpdate(WindowRecord& w);

// Snapshot of what every shown window shows; after a change, what became visible is
// invalidated in each window that now shows it.
class Exposures {
public:
    Exposures();
    void Apply(Lock& lock);

private:
    struct Entry {
        uint32_t hwnd;
        std::vector<RECT> visible;
    };
    std::vector<Entry> before_;
    std::vector<RECT> desktopBefore_;
};

// Removes windows for which `pred` holds, with their descendants, without messages (thread or
// process gone). The foreground passes on when it was among them.
template <class Pred>
void RemoveWindowsSilently(Lock& lock, Pred pred);
void RemoveWindowTree(Lock& lock, WindowRecord& root);  // no exposure, no foreground hand-over
// When the foreground window is gone or hidden: the next window that can take it gets it. Its
// thread is told to activate it, unless it is `directQueue`'s, whose caller activates it at once.
// Returns the new foreground window (0: none).
uint32_t PassForeground(Lock& lock, uint32_t leaving, uint32_t directQueue = 0);

template <class Pred>
void RemoveWindowsSilently(Lock& lock, Pred pred) {
    Section& s = State();
    Exposures exposures;
    bool any = false;
    uint32_t foreground = s.foreground;
    for (uint32_t i = 0; i < s.windowHigh; ++i) {
        WindowRecord& w = s.windows[i];
        if (w.hwnd && pred(w)) {
            RemoveWindowTree(lock, w);
            any = true;
        }
    }
    if (!any) return;
    if (foreground && !Win(foreground)) {
        s.foreground = 0;
        PassForeground(lock, foreground);
    }
    exposures.Apply(lock);
    BumpGeneration();
}

}  // namespace hs::user
