#include "desktop.h"

#include "handset/gdi.h"
#include "handset/host/user.h"
#include "metrics.h"
#include "paint.h"
#include "processes.h"
#include "window_table.h"

namespace hs::user {

namespace {
constexpr COLORREF kDesktopColour = 0x00000000;  // as the screen is before anything shows

thread_local RECT t_pending{};
thread_local bool t_painting = false;
// The screen, as read while the process runs: at its end the settings behind it may be gone.
RECT g_screen{};
}  // namespace

std::vector<RECT> DesktopRects() {
    if (!ProcessEnding()) g_screen = ScreenRect();
    if (Empty(g_screen)) return {};
    std::vector<RECT> rects{g_screen};
    for (WindowRecord* w : Siblings(0)) {
        if (IsShown(*w)) SubtractFrom(&rects, hs::user::ScreenRect(*w));
    }
    return rects;
}

void NoteDesktopExposed(const RECT& box) {
    t_pending = Bound(t_pending, box);
}

void PaintExposedDesktop() {
    if (t_painting || Empty(t_pending)) return;
    if (ProcessEnding()) {
        // Drawing needs what the process is taking down: the windows below repaint their parts.
        t_pending = RECT{};
        return;
    }
    t_painting = true;
    const RECT box = t_pending;
    t_pending = RECT{};
    std::vector<RECT> desktop;
    {
        Lock lock;
        desktop = DesktopRects();
    }
    const WindowDcHooks* hooks = DcHooks();
    HDC hdc = hooks && hooks->acquire ? hooks->acquire(nullptr, DcKind::Client, nullptr) : nullptr;
    if (hdc) {
        HBRUSH brush = CreateSolidBrush(kDesktopColour);
        for (const RECT& r : desktop) {
            const RECT part = Intersect(r, box);
            if (!Empty(part)) FillRect(hdc, &part, brush);
        }
        DeleteObject(brush);
        hooks->release(nullptr, hdc);
    }
    t_painting = false;
}

}  // namespace hs::user
