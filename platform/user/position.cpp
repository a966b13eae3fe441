/*
 * Changes the place, size, order and visibility of windows in the shared window table and answers
 * questions about them. SetWindowPos, MoveWindow, BringWindowToTop and ShowWindow all end in
 * PositionWindow, which edits the record under the lock and then, with the lock released, handles
 * activation and notifies the window. Messages go out between locked stretches, so a record
 * pointer from one stretch is looked up again in the next. Changes bump a table-wide generation
 * number, which GetClientGeometry hands out with its rectangles so that a holder can later tell
 * whether they are stale.
 */
#include "position.h"

#include "activation.h"
#include "handset/host/text.h"
#include "handset/host/user.h"
#include "handset/user.h"
#include "metrics.h"
#include "processes.h"
#include "queue.h"
#include "sends.h"
#include "window_table.h"

namespace hs::user {

namespace {

// Each descendant gets its own update in its own client coordinates, because the parent's update
// does not cover the children's records.
void InvalidateWhole(Lock& lock, WindowRecord& w) {
    AddUpdate(lock, w, ClientRect(w), true);
    for (WindowRecord* d : Descendants(w.hwnd)) AddUpdate(lock, *d, ClientRect(*d), true);
}

// The done button shows and hides with its window.
void FollowOwnerVisibility(const WindowRecord& owner) {
    Section& s = State();
    for (uint32_t i = 0; i < s.windowHigh; ++i) {
        WindowRecord& o = s.windows[i];
        // Skips free slots, child windows and windows of another owner before comparing the class
        // name. Only the style bit is copied, so the button receives no message of its own from
        // here.
        if (!o.hwnd || o.parent || o.owner != owner.hwnd ||
            !EqualsNoCase(TextOf(o).className, L"HHDoneButton"))
            continue;
        o.style = (owner.style & WS_VISIBLE) ? (o.style | WS_VISIBLE) : (o.style & ~WS_VISIBLE);
    }
}

// Returns true only when this window's own z or topmost bit differs afterwards. An insertAfter
// that is gone, is the window itself or has another parent leaves the order alone and gives false.
bool Restack(WindowRecord& w, HWND insertAfter) {
    const int64_t z = w.z;
    const uint32_t ex = w.exStyle;
    const intptr_t after = reinterpret_cast<intptr_t>(insertAfter);
    if (insertAfter == HWND_TOP) {
        PlaceTop(w);
    } else if (insertAfter == HWND_BOTTOM) {
        PlaceBottom(w);
    } else if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
        if (!w.parent) {
            // HWND_TOPMOST is the handle value -1, so -1 sets the bit and HWND_NOTOPMOST clears
            // it. The bit is written before PlaceTop so that the call sees the new value. A child
            // window keeps its style and is merely raised among its siblings.
            w.exStyle = after == -1 ? (w.exStyle | WS_EX_TOPMOST) : (w.exStyle & ~WS_EX_TOPMOST);
        }
        PlaceTop(w);
    } else if (WindowRecord* a = Win(insertAfter); a && a != &w && a->parent == w.parent) {
        PlaceBelow(w, *a);
    } else {
        return false;
    }
    // Raised or lowered as a whole: anything else is a change of order only if it moved past a
    // sibling, which the caller's exposures show.
    return w.z != z || w.exStyle != ex;
}
}  // namespace

BOOL PositionWindow(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    const uint32_t h = HandleValue(hwnd);
    const uint32_t myQueue = MyQueue();
    // The working copy of the request: a WM_WINDOWPOSCHANGING handler may edit it in place, so the
    // code below reads position, size, order and flags back from here rather than from the
    // parameters.
    WINDOWPOS pos{hwnd, insertAfter, x, y, cx, cy, flags};
    {
        bool mine;
        {
            Lock lock;
            WindowRecord* w = WinOrFail(h);
            if (!w) return FALSE;
            // A caller without a queue has myQueue 0 and never counts as the owner, so
            // WM_WINDOWPOSCHANGING is skipped for it.
            mine = myQueue && w->queue == myQueue;
        }
        // The window may still change what happens, when it is asked on its own thread.
        if (mine && !(flags & SWP_NOSENDCHANGING))
            SendWaiting(h, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
        flags = pos.flags;
    }
    bool moved = false, sized = false, restacked = false, shown = false, hidden = false, topLevel = false;
    WINDOWPOS changed{};
    {
        Lock lock;
        // The handler ran without the lock and may have destroyed the window, so the first lookup
        // no longer counts.
        WindowRecord* w = WinOrFail(h);
        if (!w) return FALSE;
        // Set up before the record is touched and applied after the last edit, so that it spans
        // the whole change.
        Exposures exposures;
        topLevel = !w->parent;
        if (!(flags & SWP_NOMOVE) && (w->x != pos.x || w->y != pos.y)) {
            w->x = pos.x;
            w->y = pos.y;
            moved = true;
        }
        if (!(flags & SWP_NOSIZE)) {
            // Negative sizes become zero before the comparison, so asking for -5 on a window
            // already 0 wide is no change.
            const int ncx = pos.cx < 0 ? 0 : pos.cx, ncy = pos.cy < 0 ? 0 : pos.cy;
            if (w->cx != ncx || w->cy != ncy) {
                w->cx = ncx;
                w->cy = ncy;
                // A pending update may reach past the new edges. If 200 wide is waiting and the
                // client area shrinks to 100, only the first 100 remain to be painted.
                if (!Empty(w->update)) w->update = Intersect(w->update, ClientRect(*w));
                sized = true;
            }
        }
        if ((flags & SWP_SHOWWINDOW) && !(w->style & WS_VISIBLE)) {
            w->style |= WS_VISIBLE;
            shown = true;
        } else if ((flags & SWP_HIDEWINDOW) && (w->style & WS_VISIBLE)) {
            w->style &= ~WS_VISIBLE;
            hidden = true;
        }
        if (!(flags & SWP_NOZORDER)) restacked = Restack(*w, pos.hwndInsertAfter);
        if ((shown || hidden) && topLevel) FollowOwnerVisibility(*w);
        // Bumped once for the whole edit, while the lock is still held, and not at all when the
        // request changed nothing.
        if (moved || sized || restacked || shown || hidden) BumpGeneration();
        if (!(flags & SWP_NOREDRAW)) {
            if ((moved || sized) && IsShown(*w)) InvalidateWhole(lock, *w);
            exposures.Apply(lock);
        }
        // Reports what the record now holds, not what was asked. A call with flags 0 that only
        // moved the window goes out with SWP_NOSIZE and SWP_NOZORDER added, so the receiver can
        // tell which parts really changed.
        changed = WINDOWPOS{hwnd,
                            pos.hwndInsertAfter,
                            w->x,
                            w->y,
                            w->cx,
                            w->cy,
                            flags | (moved ? 0u : UINT(SWP_NOMOVE)) | (sized ? 0u : UINT(SWP_NOSIZE)) |
                                (restacked ? 0u : UINT(SWP_NOZORDER))};
    }
    if (hidden && topLevel) ActivationLeaves(h);
    // A window hidden by this very call is left out, as it has just given up activation above.
    if (!(flags & SWP_NOACTIVATE) && topLevel && !hidden) {
        bool activatable;
        {
            Lock lock;
            // Looked up once more because the lock was let go. A window that has vanished
            // meanwhile is simply not activated, and the call still succeeds.
            WindowRecord* w = Win(h);
            activatable = w && IsShown(*w) && !(w->style & WS_DISABLED) && !(w->exStyle & WS_EX_NOACTIVATE);
        }
        if (activatable) BringToForeground(h, false, WA_ACTIVE);
    }
    // A request that altered nothing sends no message, so repeating the same call stays quiet.
    if (moved || sized || restacked || shown || hidden) {
        SendWaiting(h, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&changed));
    }
    return TRUE;
}

}  // namespace hs::user

using namespace hs::user;

extern "C" BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
    return PositionWindow(hWnd, hWndInsertAfter, X, Y, cx, cy, uFlags);
}

// HWND_TOP is itself the null handle, so it is SWP_NOZORDER and not the nullptr argument that
// keeps the stacking order.
extern "C" BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint) {
    return PositionWindow(hWnd, nullptr, X, Y, nWidth, nHeight,
                          SWP_NOZORDER | SWP_NOACTIVATE | (bRepaint ? 0u : UINT(SWP_NOREDRAW)));
}

// SWP_NOACTIVATE is left out on purpose of the flags' meaning: a top-level window that is shown
// and enabled is activated as well as raised.
extern "C" BOOL BringWindowToTop(HWND hWnd) {
    return PositionWindow(hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Returns whether the window's own visible bit was set before the call, not whether the call
// succeeded. WM_SHOWWINDOW goes out only when that bit is about to flip, and before it does.
extern "C" BOOL ShowWindow(HWND hWnd, int nCmdShow) {
    const uint32_t h = HandleValue(hWnd);
    bool wasVisible, child;
    {
        Lock lock;
        WindowRecord* w = WinOrFail(h);
        if (!w) return FALSE;
        wasVisible = (w->style & WS_VISIBLE) != 0;
        child = w->parent != 0;
    }
    const UINT keep = SWP_NOMOVE | SWP_NOSIZE;
    switch (nCmdShow) {
        case SW_HIDE:
        case SW_MINIMIZE:  // the phone has no minimised windows: they are hidden
        case SW_SHOWMINIMIZED:
        case SW_SHOWMINNOACTIVE:
            // Hiding a hidden window ends here, with no message and no pass through
            // PositionWindow.
            if (!wasVisible) return FALSE;
            SendWaiting(h, WM_SHOWWINDOW, FALSE, 0);
            PositionWindow(hWnd, nullptr, 0, 0, 0, 0, keep | SWP_HIDEWINDOW | SWP_NOZORDER | SWP_NOACTIVATE);
            break;
        case SW_SHOWNA:
        case SW_SHOWNOACTIVATE:
            if (!wasVisible) SendWaiting(h, WM_SHOWWINDOW, TRUE, 0);
            PositionWindow(hWnd, nullptr, 0, 0, 0, 0, keep | SWP_SHOWWINDOW | SWP_NOZORDER | SWP_NOACTIVATE);
            break;
        case SW_SHOWNORMAL:
        case SW_SHOWMAXIMIZED:
        case SW_SHOW:
        case SW_RESTORE:
        case SW_SHOWDEFAULT:
            if (!wasVisible) SendWaiting(h, WM_SHOWWINDOW, TRUE, 0);
            // A top-level window is raised and activated even if it was already visible. A child
            // is only made visible, keeping its order and leaving activation alone.
            PositionWindow(hWnd, HWND_TOP, 0, 0, 0, 0,
                           keep | SWP_SHOWWINDOW | (child ? UINT(SWP_NOZORDER | SWP_NOACTIVATE) : 0u));
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
    }
    return wasVisible;
}

// Asks IsShown, whereas ShowWindow's return value comes from the window's own style bit alone.
extern "C" BOOL IsWindowVisible(HWND hWnd) {
    Lock lock;
    WindowRecord* w = Win(hWnd);
    return w && IsShown(*w);
}

extern "C" BOOL IsWindowEnabled(HWND hWnd) {
    Lock lock;
    WindowRecord* w = Win(hWnd);
    return w && !(w->style & WS_DISABLED);
}

extern "C" BOOL EnableWindow(HWND hWnd, BOOL bEnable) {
    const uint32_t h = HandleValue(hWnd);
    bool wasDisabled, changed, dropFocus = false;
    {
        Lock lock;
        WindowRecord* w = WinOrFail(h);
        if (!w) return FALSE;
        wasDisabled = (w->style & WS_DISABLED) != 0;
        // The old state is "disabled" and the argument is "enable", so equal values mean a flip:
        // disabled (true) with bEnable TRUE changes, while enabled (false) with bEnable TRUE does
        // not.
        changed = wasDisabled == bool(bEnable);
        if (bEnable) {
            w->style &= ~WS_DISABLED;
        } else {
            w->style |= WS_DISABLED;
            Section& s = State();
            // Mouse capture held by the window or anything inside it is released along with its
            // ability to take input.
            if (s.capture && IsSelfOrDescendant(s.capture, h)) s.capture = 0;
            const uint32_t q = MyQueue();
            // Focus belongs to a queue, so it is dropped only when the window is on the calling
            // thread's queue. The decision is made under the lock, and SetFocus runs after its
            // release.
            dropFocus = q && w->queue == q && Queue(q).focus && IsSelfOrDescendant(Queue(q).focus, h);
        }
        if (changed) BumpGeneration();
    }
    if (changed) SendQuietly(h, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
    if (dropFocus) SetFocus(nullptr);
    return wasDisabled ? TRUE : FALSE;
}

namespace {
enum class Area { Window, Client };
BOOL RectOf(HWND hwnd, Area area, LPRECT rect) {
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The desktop is answered with the screen rectangle for both areas, without a lookup in the
    // table.
    if (HandleValue(hwnd) == kDesktopHandle) {
        *rect = hs::user::ScreenRect();
        return TRUE;
    }
    Lock lock;
    WindowRecord* w = WinOrFail(hwnd);
    if (!w) return FALSE;
    *rect = area == Area::Window ? hs::user::ScreenRect(*w) : ClientRect(*w);
    return TRUE;
}
}  // namespace

extern "C" BOOL GetWindowRect(HWND hWnd, LPRECT lpRect) {
    return RectOf(hWnd, Area::Window, lpRect);
}

extern "C" BOOL GetClientRect(HWND hWnd, LPRECT lpRect) {
    return RectOf(hWnd, Area::Client, lpRect);
}

namespace {
// The client origin of a window on the screen; the desktop and NULL are the screen.
bool OriginOf(HWND hwnd, POINT* origin) {
    const uint32_t h = HandleValue(hwnd);
    if (!hwnd || h == kDesktopHandle) {
        *origin = POINT{0, 0};
        return true;
    }
    Lock lock;
    WindowRecord* w = WinOrFail(h);
    if (!w) return false;
    *origin = ClientOrigin(*w);
    return true;
}
}  // namespace

extern "C" BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint) {
    POINT o;
    // A null window is refused here because OriginOf would accept it as the screen, a meaning that
    // MapWindowPoints relies on.
    if (!lpPoint || !hWnd || !OriginOf(hWnd, &o)) return FALSE;
    lpPoint->x += o.x;
    lpPoint->y += o.y;
    return TRUE;
}

extern "C" BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint) {
    POINT o;
    if (!lpPoint || !hWnd || !OriginOf(hWnd, &o)) return FALSE;
    lpPoint->x -= o.x;
    lpPoint->y -= o.y;
    return TRUE;
}

extern "C" int MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints) {
    POINT from, to;
    if (!OriginOf(hWndFrom, &from) || !OriginOf(hWndTo, &to)) return 0;
    // With origins (10,20) and (4,50) the offset is (6,-30), so point (1,40) becomes (7,10). A
    // null array skips the loop but still yields the offset.
    const int dx = from.x - to.x, dy = from.y - to.y;
    for (UINT i = 0; lpPoints && i < cPoints; ++i) {
        lpPoints[i].x += dx;
        lpPoints[i].y += dy;
    }
    // Two windows with the same origin give a return value of 0, just like a failure, so the
    // cleared error code tells them apart.
    SetLastError(ERROR_SUCCESS);
    return MAKELONG(WORD(dx), WORD(dy));
}

extern "C" HWND WindowFromPoint(POINT Point) {
    // Clears out windows of ended processes so that they cannot be hit. It takes the lock itself,
    // hence its place before the one below.
    ReapDeadProcesses();
    Lock lock;
    return ToHwnd(WindowAt(Point.x, Point.y, true));
}

extern "C" HWND ChildWindowFromPoint(HWND hWndParent, POINT Point) {
    Lock lock;
    WindowRecord* p = WinOrFail(hWndParent);
    if (!p) return nullptr;
    if (!Contains(ClientRect(*p), Point.x, Point.y)) return nullptr;
    // Looks at direct children only, in sibling order, and does not test visibility. The point and
    // the children's positions are both in the parent's client coordinates; if no child matches,
    // the parent itself is the answer.
    for (WindowRecord* c : Siblings(p->hwnd)) {
        if (Contains(RECT{c->x, c->y, c->x + c->cx, c->y + c->cy}, Point.x, Point.y)) return ToHwnd(c->hwnd);
    }
    return hWndParent;
}

namespace hs::user {

bool GetClientGeometry(HWND hwnd, ClientGeometry* geometry) {
    Lock lock;
    WindowRecord* w = Win(hwnd);
    if (!w || !geometry) return false;
    // Read under the same lock as the rectangles, so the number and the geometry describe one
    // state of the table.
    geometry->generation = __atomic_load_n(&State().generation, __ATOMIC_ACQUIRE);
    geometry->clientOnScreen = ScreenRect(*w);
    geometry->visible = VisibleRects(*w);
    return true;
}

// Takes no lock, so a holder of saved geometry can cheaply compare numbers before asking for it
// again.
uint64_t WindowTableGeneration() {
    return __atomic_load_n(&State().generation, __ATOMIC_ACQUIRE);
}

}  // namespace hs::user
