/*
 * Moves activation, focus and mouse capture between windows. The foreground and capture windows
 * are shared state, while each thread's queue holds its own active and focus window. The functions
 * change this state under Lock and send the resulting messages after releasing it, so window
 * procedures run without the lock and see the new state. BringToForeground picks the foreground
 * window, then either calls ActivateOnThread or queues a request for the thread that owns it.
 * Stored window values can outlive their windows, which is why many reads look them up with Win
 * first.
 */
#include "activation.h"

#include "handset/user.h"
#include "processes.h"
#include "queue.h"
#include "sends.h"
#include "window_table.h"

namespace hs::user {

namespace {

// The calling thread's active or focus window, while it exists.
HWND ThreadWindow(uint32_t QueueRecord::*which) {
    const uint32_t queue = MyQueue();
    if (!queue) return nullptr;
    Lock lock;
    const uint32_t hwnd = Queue(queue).*which;
    return Win(hwnd) ? ToHwnd(hwnd) : nullptr;
}

bool CanActivate(const WindowRecord& w) {
    return !(w.style & WS_DISABLED) && !(w.exStyle & WS_EX_NOACTIVATE) && IsShown(w);
}

// The focus window moves within this thread: WM_KILLFOCUS to the old, WM_SETFOCUS to the new.
HWND MoveFocus(uint32_t to) {
    const uint32_t queue = EnsureQueue();
    if (!queue) return nullptr;
    uint32_t old = 0;
    {
        Lock lock;
        QueueRecord& q = Queue(queue);
        old = q.focus;
        if (old && !Win(old)) old = 0;
        if (old == to) return ToHwnd(old);
        // Stored before the messages go out, so a WM_KILLFOCUS handler that asks GetFocus gets the
        // new window, if it still exists.
        q.focus = to;
    }
    if (old) SendWaiting(old, WM_KILLFOCUS, WPARAM(to), 0);
    if (to) SendWaiting(to, WM_SETFOCUS, WPARAM(old), 0);
    return ToHwnd(old);
}
}  // namespace

// Has to run on the thread that owns hwnd; on another it returns without change. A window already
// active gets no second set of messages.
void ActivateOnThread(uint32_t hwnd, WORD state, uint32_t other) {
    const uint32_t queue = EnsureQueue();
    uint32_t old = 0;
    {
        Lock lock;
        WindowRecord* w = Win(hwnd);
        if (!queue || !w || w->queue != queue) return;
        QueueRecord& q = Queue(queue);
        old = q.active;
        if (old == hwnd) return;
        if (old && !Win(old)) old = 0;
        q.active = hwnd;
    }
    if (old) {
        SendWaiting(old, WM_NCACTIVATE, FALSE, 0);
        SendWaiting(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), LPARAM(hwnd));
    }
    SendWaiting(hwnd, WM_NCACTIVATE, TRUE, 0);
    // Names the window losing activation: this thread's old one, or else the caller's other, for
    // instance a foreground window of another thread.
    SendWaiting(hwnd, WM_ACTIVATE, MAKEWPARAM(state, 0), LPARAM(old ? old : other));
}

void DeactivateOnThread(uint32_t hwnd, uint32_t other) {
    const uint32_t queue = MyQueue();
    uint32_t focus = 0;
    {
        Lock lock;
        if (!queue || !Win(hwnd)) return;
        QueueRecord& q = Queue(queue);
        // A window that is the foreground one again by the time this runs stays active.
        if (q.active != hwnd || State().foreground == hwnd) return;
        q.active = 0;
        // Only focus inside hwnd is given up; focus elsewhere on the thread stays.
        if (q.focus && IsSelfOrDescendant(q.focus, hwnd)) {
            focus = q.focus;
            q.focus = 0;
        }
    }
    SendWaiting(hwnd, WM_NCACTIVATE, FALSE, 0);
    SendWaiting(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), LPARAM(other));
    if (focus) SendWaiting(focus, WM_KILLFOCUS, 0, 0);
}

bool BringToForeground(uint32_t hwnd, bool withOwned, WORD state) {
    const uint32_t myQueue = MyQueue();
    uint32_t target = 0, old = 0;
    bool here = false;
    {
        Lock lock;
        Section& s = State();
        WindowRecord* w = WinOrFail(TopLevelOf(hwnd));
        if (!w) return false;
        Exposures exposures;
        PlaceTop(*w);
        auto owned = OwnedWindows(w->hwnd);
        if (withOwned) {
            for (WindowRecord* o : owned) PlaceTop(*o);
        }
        WindowRecord* t = w;
        // A disabled window, such as one behind a modal dialog, passes activation to the last of
        // its owned windows that can take it; if none can, it stays the target itself.
        if (w->style & WS_DISABLED) {
            for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
                if (CanActivate(**it)) {
                    t = *it;
                    if (!withOwned) PlaceTop(*t);
                    break;
                }
            }
        }
        target = t->hwnd;
        old = s.foreground;
        if (old && !Win(old)) old = 0;
        s.foreground = target;
        exposures.Apply(lock);
        BumpGeneration();
        // When both windows share a queue no request is needed, since ActivateOnThread deactivates
        // that queue's active window itself.
        if (old && old != target && Win(old)->queue != t->queue) {
            QueuedMessage m{};
            m.hwnd = old;
            m.lParam = target;
            m.kind = kDeactivate;
            Enqueue(lock, Win(old)->queue, m, false);
        }
        if (myQueue && t->queue == myQueue) {
            here = true;
        } else {
            QueuedMessage m{};
            m.hwnd = target;
            m.wParam = state;
            m.lParam = old;
            m.kind = kActivate;
            Enqueue(lock, t->queue, m, false);
        }
    }
    // Called outside the scope above because it takes the Lock itself and sends messages. The
    // result is true even when activation was only queued.
    if (here) ActivateOnThread(target, state, old);
    return true;
}

void ClickActivate(uint32_t hwnd) {
    const uint32_t queue = MyQueue();
    uint32_t top = 0;
    {
        Lock lock;
        WindowRecord* w = Win(TopLevelOf(hwnd));
        if (!w || !queue || !CanActivate(*w)) return;
        // Both must hold to skip: the foreground can be set while this thread's active window has
        // not caught up.
        if (State().foreground == w->hwnd && Queue(queue).active == w->hwnd) return;
        top = w->hwnd;
    }
    BringToForeground(top, false, WA_CLICKACTIVE);
}

// The window may already be gone, so w can be null. PassForeground runs only if hwnd was in front,
// and its answer is the successor.
void ActivationLeaves(uint32_t hwnd) {
    const uint32_t queue = MyQueue();
    uint32_t next = 0;
    bool wasActive = false;
    {
        Lock lock;
        Section& s = State();
        WindowRecord* w = Win(hwnd);
        const bool wasForeground = s.foreground == hwnd;
        if (wasForeground) next = PassForeground(lock, hwnd, queue);
        if (w && w->queue != queue) {
            // Another thread's window: that thread deactivates it.
            if (wasForeground) {
                QueuedMessage m{};
                m.hwnd = hwnd;
                m.lParam = next;
                m.kind = kDeactivate;
                Enqueue(lock, w->queue, m, false);
            }
            // Goes on only when the successor belongs to this thread, which then activates it at
            // the end.
            if (!next || !Win(next) || Win(next)->queue != queue) return;
        }
        if (queue && Queue(queue).active == hwnd) {
            // A window that no longer exists gets no messages, but its place as active window is
            // cleared all the same.
            wasActive = Win(hwnd) != nullptr;
            Queue(queue).active = 0;
        }
        if (next && (!Win(next) || Win(next)->queue != queue)) next = 0;
    }
    if (wasActive) {
        SendWaiting(hwnd, WM_NCACTIVATE, FALSE, 0);
        SendWaiting(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), LPARAM(next));
    }
    // If hwnd was active here, its slot was cleared above, so ActivateOnThread finds no old
    // window, sends no second deactivation and reports hwnd as the other window.
    if (next) ActivateOnThread(next, WA_ACTIVE, hwnd);
}

}  // namespace hs::user

using namespace hs::user;

extern "C" BOOL SetForegroundWindow(HWND hWnd) {
    uint32_t v = HandleValue(hWnd);
    // The platform's form: the lowest bit set also brings the window's owned pop-ups forward.
    const bool withOwned = (v & 1) != 0;
    // The flag bit must go before the lookup, as it is not part of the handle.
    v &= ~1u;
    {
        Lock lock;
        if (!WinOrFail(v)) return FALSE;
    }
    return BringToForeground(v, withOwned, WA_ACTIVE);
}

extern "C" HWND GetForegroundWindow(void) {
    Lock lock;
    uint32_t fg = State().foreground;
    return Win(fg) ? ToHwnd(fg) : nullptr;
}

extern "C" HWND SetActiveWindow(HWND hWnd) {
    const uint32_t queue = EnsureQueue();
    uint32_t old = 0, top = 0;
    {
        Lock lock;
        WindowRecord* w = Win(hWnd);
        if (!w || !queue) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        if (w->queue != queue) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        top = TopLevelOf(w->hwnd);
        old = Queue(queue).active;
    }
    BringToForeground(top, false, WA_ACTIVE);
    return ToHwnd(old);
}

extern "C" HWND GetActiveWindow(void) {
    return ThreadWindow(&QueueRecord::active);
}

extern "C" HWND SetFocus(HWND hWnd) {
    const uint32_t queue = EnsureQueue();
    if (!queue) return nullptr;
    if (!hWnd) return MoveFocus(0);
    uint32_t top = 0;
    bool activate = false;
    {
        Lock lock;
        WindowRecord* w = WinOrFail(hWnd);
        if (!w) return nullptr;
        if (w->queue != queue) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        top = TopLevelOf(w->hwnd);
        activate = Queue(queue).active != top;
    }
    if (activate) {
        bool takeForeground;
        {
            Lock lock;
            uint32_t fg = State().foreground;
            takeForeground = !Win(fg) || Win(fg)->queue == queue;
        }
        // Focus moves the activation within this thread; the foreground only when it is here.
        if (takeForeground) {
            BringToForeground(top, false, WA_ACTIVE);
        } else {
            ActivateOnThread(top, WA_ACTIVE, 0);
        }
    }
    // Comes after activation, so a focus change made by a WM_ACTIVATE handler does not outlast
    // this one. The answer is the focus as it stood just before this move.
    return MoveFocus(HandleValue(hWnd));
}

extern "C" HWND GetFocus(void) {
    return ThreadWindow(&QueueRecord::focus);
}

extern "C" HWND SetCapture(HWND hWnd) {
    const uint32_t queue = MyQueue();
    uint32_t old = 0;
    {
        Lock lock;
        WindowRecord* w = WinOrFail(hWnd);
        if (!w) return nullptr;
        if (w->queue != queue) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        // There is one capture for all threads, so the window losing it may belong to another
        // thread.
        old = State().capture;
        if (old && !Win(old)) old = 0;
        State().capture = w->hwnd;
    }
    if (old && old != HandleValue(hWnd)) SendQuietly(old, WM_CAPTURECHANGED, 0, LPARAM(hWnd));
    return ToHwnd(old);
}

extern "C" BOOL ReleaseCapture(void) {
    const uint32_t queue = MyQueue();
    uint32_t old = 0;
    {
        Lock lock;
        WindowRecord* w = Win(State().capture);
        // Another thread's capture is left alone, and the answer is TRUE all the same.
        if (w && w->queue == queue) {
            old = w->hwnd;
            State().capture = 0;
        }
    }
    if (old) SendQuietly(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

extern "C" HWND GetCapture(void) {
    const uint32_t queue = MyQueue();
    Lock lock;
    WindowRecord* w = Win(State().capture);
    // Capture held by another thread's window reads as null.
    return w && queue && w->queue == queue ? ToHwnd(w->hwnd) : nullptr;
}
