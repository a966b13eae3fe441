// The paint cycle: update regions (kept as their bounding box), WM_PAINT when the queue has
// nothing else, BeginPaint/EndPaint, and window device contexts from the drawing module.
#include <atomic>

#include "caret.h"
#include "handset/host/user.h"
#include "handset/user.h"
#include "paint.h"
#include "processes.h"
#include "queue.h"
#include "sends.h"
#include "window_table.h"

namespace hs::user {

namespace {
// Null until the drawing module installs its hooks. Until then windows get no DCs, but update
// regions are still tracked.
std::atomic<const WindowDcHooks*> g_hooks{nullptr};

// Adds to the update region of the window and, where the parent paints over them, of the
// children under it.
void Invalidate(Lock& lock, WindowRecord& w, const RECT* rect, bool erase, bool children) {
    // Without a rectangle the whole client area is taken.
    RECT r = rect ? *rect : ClientRect(w);
    AddUpdate(lock, w, r, erase);
    if (!children) return;
    for (WindowRecord* c : Siblings(w.hwnd)) {
        // A child's position is relative to its parent's client area. The rectangle (0,0,100,50)
        // over a child at (20,30) sized 60x40 meets it in (20,30,80,50), which is (0,0,60,20) in
        // the child's own coordinates.
        RECT inChild = Offset(Intersect(r, RECT{c->x, c->y, c->x + c->cx, c->y + c->cy}), -c->x, -c->y);
        // A child with WS_CLIPCHILDREN is invalidated itself, but the recursion stops there and
        // its children are left alone.
        if (!Empty(inChild)) Invalidate(lock, *c, &inChild, erase, !(c->style & WS_CLIPCHILDREN));
    }
}

// Without a rectangle, left stays empty and the whole update region is cleared.
bool Validate(WindowRecord& w, const RECT* rect) {
    RECT left{};
    // The region is one box, so it shrinks only if the rest is still a rectangle. From
    // (0,0,100,100), removing (0,0,100,40) leaves (0,40,100,100), while removing just a corner
    // leaves the box as it was.
    if (rect) SubtractRect(&left, &w.update, rect);
    if (Empty(left)) {
        ClearUpdate(w);
    } else {
        w.update = left;
    }
    return true;
}
}  // namespace

const WindowDcHooks* DcHooks() {
    return g_hooks.load(std::memory_order_acquire);
}

// The window is checked under the lock, but the hook is called after the lock is released. NULL
// skips the check and asks for the screen.
HDC AcquireDc(HWND hwnd, DcKind kind) {
    if (hwnd) {
        Lock lock;
        if (!WinOrFail(hwnd)) return nullptr;
    }
    const WindowDcHooks* hooks = DcHooks();
    return hooks && hooks->acquire ? hooks->acquire(hwnd, kind, nullptr) : nullptr;
}

BOOL EraseBackground(HWND hwnd, HDC hdc) {
    const WindowDcHooks* hooks = DcHooks();
    HBRUSH brush = nullptr;
    RECT client{};
    {
        // Brush and rectangle are copied out so that the fill runs without the lock.
        Lock lock;
        WindowRecord* w = Win(hwnd);
        if (!w) return FALSE;
        brush = reinterpret_cast<HBRUSH>(w->background);
        client = ClientRect(*w);
    }
    if (!hooks || !hooks->fillBackground || !hdc || !brush) return FALSE;
    return hooks->fillBackground(hdc, &client, brush);
}

void SetWindowDcHooks(const WindowDcHooks& hooks) {
    // Each installation gets a slot of its own: another thread may still be calling through the
    // hooks it read a moment ago. Installing is done once or twice in a process's life.
    static WindowDcHooks slots[8];
    static std::atomic<unsigned> next{0};
    // The atomic counter gives each caller a different slot, going round after eight
    // installations. The slot is filled before its pointer is published.
    WindowDcHooks* slot = &slots[next.fetch_add(1) % 8];
    *slot = hooks;
    g_hooks.store(slot, std::memory_order_release);
}

}  // namespace hs::user

using namespace hs::user;

extern "C" BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase) {
    Lock lock;
    if (!hWnd) {
        // Every window of the handset.
        for (WindowRecord* w : Siblings(0)) Invalidate(lock, *w, nullptr, bErase, true);
        return TRUE;
    }
    WindowRecord* w = WinOrFail(hWnd);
    if (!w) return FALSE;
    // WS_CLIPCHILDREN keeps the parent from painting over its children, so they need no repaint
    // then.
    Invalidate(lock, *w, lpRect, bErase, !(w->style & WS_CLIPCHILDREN));
    return TRUE;
}

extern "C" BOOL ValidateRect(HWND hWnd, const RECT* lpRect) {
    Lock lock;
    WindowRecord* w = WinOrFail(hWnd);
    if (!w) return FALSE;
    return Validate(*w, lpRect);
}

extern "C" BOOL GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL bErase) {
    bool erase = false;
    RECT update{};
    {
        Lock lock;
        WindowRecord* w = WinOrFail(hWnd);
        if (!w) return FALSE;
        // Taken before the erase, so the caller gets the region as it was on entry. The region
        // itself isn't validated here.
        update = w->update;
        erase = bErase && (w->updateFlags & kUpdateErase);
    }
    if (erase) {
        if (HDC hdc = GetDC(hWnd)) {
            // Sent without the lock, because the window procedure runs now. The erase flag is
            // dropped only if the window says it has erased, and the window is looked up again
            // since it may have been destroyed meanwhile.
            if (SendWaiting(HandleValue(hWnd), WM_ERASEBKGND, WPARAM(hdc), 0)) {
                Lock lock;
                if (WindowRecord* w = Win(hWnd)) w->updateFlags &= ~kUpdateErase;
            }
            ReleaseDC(hWnd, hdc);
        }
    }
    if (lpRect) *lpRect = update;
    return !Empty(update);
}

// Goes past the queue: WM_PAINT is sent straight to the window, and only if it is shown and has
// something to paint.
extern "C" BOOL UpdateWindow(HWND hWnd) {
    bool paint;
    {
        Lock lock;
        WindowRecord* w = WinOrFail(hWnd);
        if (!w) return FALSE;
        paint = HasUpdate(*w) && IsShown(*w);
    }
    if (paint) SendWaiting(HandleValue(hWnd), WM_PAINT, 0, 0);
    return TRUE;
}

extern "C" BOOL RedrawWindow(HWND hWnd, const RECT* lprcUpdate, HRGN hrgnUpdate, UINT flags) {
    if (hrgnUpdate) Unsupported("RedrawWindow with a region");
    // Windows to paint at once are collected as handles and painted after the lock is released,
    // because painting runs their procedures.
    std::vector<uint32_t> update;
    {
        Lock lock;
        WindowRecord* w = WinOrFail(hWnd);
        if (!w) return FALSE;
        std::vector<WindowRecord*> targets{w};
        if (flags & RDW_ALLCHILDREN) {
            for (WindowRecord* d : Descendants(w->hwnd)) targets.push_back(d);
        }
        for (WindowRecord* t : targets) {
            // The rectangle is in the coordinates of hWnd, so only that window uses it;
            // descendants are treated as a whole.
            const RECT* r = t == w ? lprcUpdate : nullptr;
            if (flags & RDW_INVALIDATE)
                AddUpdate(lock, *t, r ? *r : ClientRect(*t), (flags & RDW_ERASE) != 0);
            if (flags & RDW_INTERNALPAINT) {
                // paintCount is the number of windows with something to paint, so it grows only if
                // this one had nothing before. The test must come before the flag is set.
                if (!HasUpdate(*t) && QueueAlive(t->queue)) ++Queue(t->queue).paintCount;
                t->updateFlags |= kUpdateInternal;
                lock.Wake(t->queue);
            }
            if (flags & RDW_NOINTERNALPAINT) {
                bool had = HasUpdate(*t);
                t->updateFlags &= ~kUpdateInternal;
                // The reverse step: the count drops only if the internal flag was the window's
                // last reason to paint, and never below zero.
                if (had && !HasUpdate(*t) && QueueAlive(t->queue) && Queue(t->queue).paintCount) {
                    --Queue(t->queue).paintCount;
                }
            }
            if (flags & RDW_VALIDATE) Validate(*t, r);
            if (flags & RDW_NOERASE) t->updateFlags &= ~kUpdateErase;
            if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) update.push_back(t->hwnd);
        }
    }
    for (uint32_t h : update) UpdateWindow(ToHwnd(h));
    return TRUE;
}

extern "C" HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
    if (!lpPaint) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    *lpPaint = PAINTSTRUCT{};
    RECT paint{};
    bool erase = false;
    {
        Lock lock;
        WindowRecord* w = WinOrFail(hWnd);
        if (!w) return nullptr;
        // The update region may reach past the client area, for instance after the window shrank,
        // so it is clipped.
        paint = Intersect(w->update, ClientRect(*w));
        erase = (w->updateFlags & kUpdateErase) != 0;
        // Cleared before any painting, so whatever is invalidated while the window paints leads to
        // another WM_PAINT.
        ClearUpdate(*w);
    }
    const WindowDcHooks* hooks = DcHooks();
    HDC hdc = hooks && hooks->acquire ? hooks->acquire(hWnd, DcKind::Paint, &paint) : nullptr;
    lpPaint->hdc = hdc;
    lpPaint->rcPaint = paint;
    // Without a DC nobody could erase: the window is told to.
    lpPaint->fErase = erase;
    // fErase ends up TRUE only if the window didn't erase its background, which leaves that to the
    // caller.
    if (erase && hdc)
        lpPaint->fErase = SendWaiting(HandleValue(hWnd), WM_ERASEBKGND, WPARAM(hdc), 0) ? FALSE : TRUE;
    return hdc;
}

extern "C" BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint) {
    if (lpPaint && lpPaint->hdc) {
        // The caret is drawn last, over what the window has just painted, and while the DC is
        // still valid.
        DrawCaretOver(hWnd, lpPaint->hdc);
        ReleaseDC(hWnd, lpPaint->hdc);
    }
    return TRUE;
}

extern "C" HDC GetDC(HWND hWnd) {
    return AcquireDc(hWnd, DcKind::Client);
}

extern "C" HDC GetWindowDC(HWND hWnd) {
    return AcquireDc(hWnd, DcKind::Window);
}

// Returns 0 without a DC or a release hook.
extern "C" int ReleaseDC(HWND hWnd, HDC hDC) {
    const WindowDcHooks* hooks = DcHooks();
    if (!hDC || !hooks || !hooks->release) return 0;
    return hooks->release(hWnd, hDC);
}
