// Creating and destroying windows, their words (Get/SetWindowLong), the tree and finding windows
// across the handset.
#include <cstring>
#include <cwchar>

#include "activation.h"
#include "classes.h"
#include "handset/host/text.h"
#include "handset/user.h"
#include "metrics.h"
#include "position.h"
#include "processes.h"
#include "queue.h"
#include "sends.h"
#include "timers.h"
#include "window_table.h"
#include "window_text.h"

#ifndef ERROR_INVALID_GW_COMMAND
// Fallback values for headers that lack these two error codes.
#define ERROR_INVALID_GW_COMMAND 1418L
#endif
#ifndef ERROR_CONTROL_ID_NOT_FOUND
#define ERROR_CONTROL_ID_NOT_FOUND 1421L
#endif

namespace hs::user {

namespace {

// Treats the desktop handle as no parent, so callers can use 0 for "top level" whichever of the
// two they were given.
uint32_t Desktopless(HWND hwnd) {
    uint32_t v = HandleValue(hwnd);
    return v == kDesktopHandle ? 0 : v;
}

// Frees windows after their last message, with what they showed exposed below.
void FreeWindows(const std::vector<uint32_t>& bottomUp) {
    {
        Lock lock;
        Exposures exposures;
        for (uint32_t hwnd : bottomUp) {
            // A handle that no longer names a window is skipped, so the list may hold windows that
            // went away in the meantime.
            if (WindowRecord* w = Win(hwnd)) FreeWindow(lock, *w);
        }
        exposures.Apply(lock);
        BumpGeneration();
    }
    for (uint32_t hwnd : bottomUp) {
        // Done after the block above has released the window lock, because DropWindowTimers takes
        // the timer lock, which must not be taken while the window lock is held.
        DropWindowTimers(ToHwnd(hwnd));
        ForgetTitle(hwnd);
    }
}

// Reads 8 bytes where they fit and otherwise 4, sign-extended. With 12 extra bytes, index 0 and 4
// read 8 bytes, index 8 reads 4, and index 10 fails. The ok flag tells a stored 0 from a bad
// index.
LONG_PTR ReadExtra(const WindowRecord& w, int index, bool* ok) {
    *ok = true;
    if (index >= 0 && uint32_t(index) + 8 <= w.extraBytes) {
        int64_t v;
        std::memcpy(&v, w.extra + index, 8);
        return LONG_PTR(v);
    }
    if (index >= 0 && uint32_t(index) + 4 <= w.extraBytes) {
        int32_t v;
        std::memcpy(&v, w.extra + index, 4);
        return LONG_PTR(v);
    }
    *ok = false;
    return 0;
}

// Chooses the width by the same rule as ReadExtra, so a value written at an index is read back
// whole. Where 8 bytes fit, a write at index 0 also covers bytes 4 to 7; where only 4 fit, the
// upper half of the value is lost.
bool WriteExtra(WindowRecord& w, int index, LONG_PTR value) {
    if (index >= 0 && uint32_t(index) + 8 <= w.extraBytes) {
        int64_t v = value;
        std::memcpy(w.extra + index, &v, 8);
        return true;
    }
    if (index >= 0 && uint32_t(index) + 4 <= w.extraBytes) {
        int32_t v = int32_t(value);
        std::memcpy(w.extra + index, &v, 4);
        return true;
    }
    return false;
}

LONG_PTR GetWord(HWND hWnd, int nIndex) {
    Lock lock;
    WindowRecord* w = WinOrFail(hWnd);
    if (!w) return 0;
    switch (nIndex) {
        case GWL_WNDPROC:
            // The stored procedure is an address in the owner's memory and would mean nothing to
            // another process.
            if (w->proc != JoinedProc()) {
                SetLastError(ERROR_ACCESS_DENIED);
                return 0;
            }
            return LONG_PTR(w->wndProc);
        case GWL_HINSTANCE:
            return LONG_PTR(w->instance);
        case GWL_HWNDPARENT:
            // One index serves both relations: a child reports its parent, a top-level window its
            // owner.
            return LONG_PTR(w->parent ? w->parent : w->owner);
        case GWL_ID:
            return LONG_PTR(w->id);
        case GWL_STYLE:
            // Goes through LONG so that a style with the top bit set, such as WS_POPUP, comes back
            // sign-extended, as a 32-bit caller expects.
            return LONG_PTR(LONG(w->style));
        case GWL_EXSTYLE:
            return LONG_PTR(LONG(w->exStyle));
        case GWL_USERDATA:
            return LONG_PTR(w->userData);
        default: {
            bool ok;
            LONG_PTR v = ReadExtra(*w, nIndex, &ok);
            if (!ok) SetLastError(ERROR_INVALID_INDEX);
            return v;
        }
    }
}

// Returns the previous value and writes only to windows of the calling process. Both the check and
// the write happen under one Lock, so the old value is the one that was really replaced.
LONG_PTR SetWord(HWND hWnd, int nIndex, LONG_PTR value) {
    Lock lock;
    WindowRecord* w = WinOrFail(hWnd);
    if (!w) return 0;
    if (w->proc != JoinedProc()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    LONG_PTR old = 0;
    SetLastError(ERROR_SUCCESS);  // a previous value of 0 is then told apart from a failure
    switch (nIndex) {
        case GWL_WNDPROC:
            if (!value) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            old = LONG_PTR(w->wndProc);
            w->wndProc = uint64_t(value);
            break;
        case GWL_HINSTANCE:
            old = LONG_PTR(w->instance);
            w->instance = uint64_t(value);
            break;
        case GWL_HWNDPARENT: {
            old = LONG_PTR(w->parent ? w->parent : w->owner);
            if (w->parent) break;  // a child's parent changes with SetParent only
            uint32_t owner = HandleValue(reinterpret_cast<HWND>(value));
            // The new owner is reduced to its top-level window. If that is this window itself, the
            // call is refused, since the window would own itself through one of its children.
            if (owner && (!Win(owner) || TopLevelOf(owner) == w->hwnd)) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return 0;
            }
            w->owner = owner ? TopLevelOf(owner) : 0;
            break;
        }
        case GWL_ID:
            old = LONG_PTR(w->id);
            w->id = uint64_t(value);
            break;
        case GWL_STYLE: {
            old = LONG_PTR(LONG(w->style));
            // Made before the style changes and applied after it, so that the two states can be
            // compared; a changed WS_VISIBLE bit alters what shows on the screen.
            Exposures exposures;
            w->style = uint32_t(value);
            exposures.Apply(lock);
            BumpGeneration();
            break;
        }
        case GWL_EXSTYLE:
            old = LONG_PTR(LONG(w->exStyle));
            w->exStyle = uint32_t(value);
            BumpGeneration();
            break;
        case GWL_USERDATA:
            old = LONG_PTR(w->userData);
            w->userData = uint64_t(value);
            break;
        default: {
            bool ok;
            old = ReadExtra(*w, nIndex, &ok);
            // The read comes first because it supplies the old value and checks the index before
            // anything is written.
            if (!ok || !WriteExtra(*w, nIndex, value)) {
                SetLastError(ERROR_INVALID_INDEX);
                return 0;
            }
        }
    }
    return old;
}

// A null pattern matches anything; otherwise the whole text must be equal, ignoring case.
bool Matches(const wchar_t* have, LPCWSTR want) {
    return !want || EqualsNoCase(have, want);
}

// The snapshot that EnumWindows and EnumChildWindows call back over.
bool CallBack(const std::vector<uint32_t>& list, WNDENUMPROC proc, LPARAM lParam) {
    for (uint32_t hwnd : list) {
        {
            Lock lock;
            // An earlier callback, or another thread, may have destroyed the window since the list
            // was made.
            if (!Win(hwnd)) continue;
        }
        // The lock's scope has ended by now, so the callback may create, destroy or query windows
        // itself. A false result stops the walk and becomes the result of the enumeration.
        if (!proc(ToHwnd(hwnd), lParam)) return false;
    }
    return true;
}
}  // namespace

}  // namespace hs::user

using namespace hs::user;

// Works in three stages: arguments are checked and defaults filled in without the lock, the record
// is filled under it, and the creation messages are sent after it is released. The window
// procedure can therefore call back into this API, and the handle has to be tested again after the
// messages because the procedure may have destroyed the window.
extern "C" HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle,
                                int X, int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                                HINSTANCE hInstance, LPVOID lpParam) {
    const WindowClass* cls = FindClass(lpClassName);
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    const uint32_t queue = EnsureQueue();
    const uint32_t proc = MyProc();
    if (!queue || !proc) return nullptr;
    const bool child = (dwStyle & WS_CHILD) != 0;
    const uint32_t parent = Desktopless(hWndParent);
    if (child && !parent) {
        SetLastError(ERROR_TLW_WITH_WSCHILD);
        return nullptr;
    }
    const RECT work = WorkArea();
    // A default X also replaces Y, and a default width the height. A top-level window takes its
    // place or size from the work area, a child gets 0.
    if (X == CW_USEDEFAULT) {
        X = child ? 0 : work.left;
        Y = child ? 0 : work.top;
    }
    if (nWidth == CW_USEDEFAULT) {
        nWidth = child ? 0 : work.right - work.left;
        nHeight = child ? 0 : work.bottom - work.top;
    }
    // Must follow the default handling: CW_USEDEFAULT is itself negative and would be turned into
    // 0 here.
    if (nWidth < 0) nWidth = 0;
    if (nHeight < 0) nHeight = 0;
    uint32_t hwnd = 0;
    {
        Lock lock;
        // Looked up under the same lock that allocates the record, so the parent cannot disappear
        // between the check and the link to it.
        if (parent && !Win(parent)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        WindowRecord* w = AllocWindow();
        if (!w) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        w->proc = proc;
        w->queue = queue;
        w->pid = MyPid();
        w->tid = MyTid();
        w->parent = child ? parent : 0;
        // For a window without WS_CHILD the parent argument means the owner. A child handle given
        // there is replaced by its top-level window.
        w->owner = !child && parent ? TopLevelOf(parent) : 0;
        w->style = dwStyle & ~WS_VISIBLE;  // shown below, after WM_CREATE
        w->exStyle = dwExStyle;
        w->classStyle = cls->style;
        w->x = X;
        w->y = Y;
        w->cx = nWidth;
        w->cy = nHeight;
        w->id = uint64_t(reinterpret_cast<uintptr_t>(hMenu));
        w->wndProc = reinterpret_cast<uint64_t>(cls->proc);
        w->classInfo = reinterpret_cast<uint64_t>(cls);
        w->instance = reinterpret_cast<uint64_t>(hInstance);
        w->background = reinterpret_cast<uint64_t>(cls->background);
        w->extraBytes = uint32_t(cls->wndExtra);
        std::wcsncpy(TextOf(*w).className, cls->name.c_str(), kClassChars - 1);
        // New children go below their siblings (creation order is their order from the top);
        // new top-level windows go on top.
        if (child) {
            PlaceBottom(*w);
        } else {
            PlaceTop(*w);
        }
        // Copied out because the record may be used only under the lock; from here on the window
        // is known by its handle.
        hwnd = w->hwnd;
        BumpGeneration();
    }
    StoreTitle(hwnd, lpWindowName);
    const HWND handle = ToHwnd(hwnd);
    CREATESTRUCTW cs{lpParam,       hInstance,    hMenu,       child ? ToHwnd(parent) : hWndParent,
                     nHeight,       nWidth,       Y,           X,
                     LONG(dwStyle), lpWindowName, lpClassName, dwExStyle};
    // A 0 from WM_NCCREATE refuses the window. It gets WM_NCDESTROY but no WM_DESTROY, as
    // WM_CREATE was not sent.
    if (!SendWaiting(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        SendWaiting(hwnd, WM_NCDESTROY, 0, 0);
        FreeWindows({hwnd});
        return nullptr;
    }
    // After WM_CREATE the full path is needed, since the procedure may already have made children,
    // owned windows or timers.
    if (SendWaiting(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    if (!IsWindow(handle)) return nullptr;
    SendWaiting(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(nWidth, nHeight));
    SendWaiting(hwnd, WM_MOVE, 0, MAKELPARAM(X, Y));
    // Shown last, so that the procedure has seen its creation, size and move messages before the
    // window becomes visible.
    if (dwStyle & WS_VISIBLE) ShowWindow(handle, SW_SHOW);
    return IsWindow(handle) ? handle : nullptr;
}

// Takes down a window with all it owns and contains, in a fixed order: owned windows, hiding,
// WM_DESTROY from the window downwards, WM_NCDESTROY in reverse, then the records. Only the thread
// whose queue the window belongs to may do this. The lock is taken for short steps and not held
// across messages, so the window procedures can use this API.
extern "C" BOOL DestroyWindow(HWND hWnd) {
    const uint32_t queue = MyQueue();
    const uint32_t hwnd = HandleValue(hWnd);
    std::vector<uint32_t> owned;
    bool visible = false, topLevel = false;
    {
        Lock lock;
        WindowRecord* w = WinOrFail(hwnd);
        if (!w) return FALSE;
        if (!queue || w->queue != queue) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // A handler that calls DestroyWindow again for the same window gets TRUE here and does not
        // start a second teardown.
        if (w->destroying) return TRUE;
        w->destroying = 1;
        visible = (w->style & WS_VISIBLE) != 0;
        topLevel = !w->parent;
        // Handles are kept and not record pointers, because the list is used after the lock is
        // released. Owned windows of other threads are left out, as the recursive call would
        // refuse them.
        for (WindowRecord* o : OwnedWindows(hwnd)) {
            if (o->queue == queue && o->owner == hwnd) owned.push_back(o->hwnd);
        }
    }
    // What it owns goes first, topmost first.
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) DestroyWindow(ToHwnd(*it));
    if (visible) {
        PositionWindow(hWnd, nullptr, 0, 0, 0, 0,
                       SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else if (topLevel) {
        ActivationLeaves(hwnd);
    }
    std::vector<uint32_t> tree{hwnd};
    {
        Lock lock;
        for (WindowRecord* d : Descendants(hwnd)) {
            // Marks the whole tree before the first message, so a handler that destroys one of
            // these children directly does not send it a second set of messages.
            d->destroying = 1;
            tree.push_back(d->hwnd);
        }
        Section& s = State();
        // Capture must not stay with a window that is about to go; it is dropped even when a deep
        // descendant holds it.
        if (s.capture && IsSelfOrDescendant(s.capture, hwnd)) s.capture = 0;
    }
    for (uint32_t h : tree) SendWaiting(h, WM_DESTROY, 0, 0);
    // In reverse order, so the window itself, first in the list, gets its last message after all
    // its descendants.
    for (auto it = tree.rbegin(); it != tree.rend(); ++it) SendWaiting(*it, WM_NCDESTROY, 0, 0);
    // Records are freed only now, because the messages above are still sent by handle. The same
    // reverse order is used, with the window itself last.
    FreeWindows(std::vector<uint32_t>(tree.rbegin(), tree.rend()));
    return TRUE;
}

extern "C" LRESULT CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    return lpPrevWndFunc ? lpPrevWndFunc(hWnd, Msg, wParam, lParam) : 0;
}

extern "C" LONG_PTR GetWindowLongW(HWND hWnd, int nIndex) {
    return GetWord(hWnd, nIndex);
}
extern "C" LONG_PTR SetWindowLongW(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
    return SetWord(hWnd, nIndex, dwNewLong);
}
extern "C" LONG_PTR GetWindowLongPtrW(HWND hWnd, int nIndex) {
    return GetWord(hWnd, nIndex);
}
extern "C" LONG_PTR SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
    return SetWord(hWnd, nIndex, dwNewLong);
}

extern "C" int GetDlgCtrlID(HWND hWnd) {
    Lock lock;
    WindowRecord* w = WinOrFail(hWnd);
    if (!w) return 0;
    // The id is stored in 64 bits and cut to int here.
    return int(w->id);
}

extern "C" HWND GetDlgItem(HWND hDlg, int nIDDlgItem) {
    Lock lock;
    WindowRecord* w = WinOrFail(hDlg);
    if (!w) return nullptr;
    // Looks at direct children only and returns the first match when several share an id. The
    // comparison uses the id cut to int, as GetDlgCtrlID reports it.
    for (WindowRecord* c : Siblings(w->hwnd)) {
        if (int(c->id) == nIDDlgItem) return ToHwnd(c->hwnd);
    }
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
}

extern "C" HWND GetParent(HWND hWnd) {
    Lock lock;
    WindowRecord* w = WinOrFail(hWnd);
    if (!w) return nullptr;
    if (w->parent) return ToHwnd(w->parent);
    // An owner is reported for WS_POPUP windows only; GetWindowLong with GWL_HWNDPARENT gives it
    // for other top-level windows too. A null result here sets no error.
    return (w->style & WS_POPUP) ? ToHwnd(w->owner) : nullptr;
}

// Moves a window under another parent, or to the top level when given null or the desktop. The
// style is left alone, so WS_CHILD stays as it was.
extern "C" HWND SetParent(HWND hWndChild, HWND hWndNewParent) {
    const uint32_t parent = Desktopless(hWndNewParent);
    uint32_t old = 0;
    {
        Lock lock;
        WindowRecord* w = Win(hWndChild);
        if (!w || (parent && !Win(parent))) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        // Walks up from the new parent. With A holding B, moving A under B is refused, since the
        // tree would become a loop.
        if (parent && IsSelfOrDescendant(parent, w->hwnd)) {
            SetLastError(ERROR_INVALID_PARAMETER);  // it would become its own ancestor
            return nullptr;
        }
        old = w->parent;
        Exposures exposures;
        w->parent = parent;
        // A window has a parent or an owner, not both, so the old owner link is cleared.
        w->owner = 0;
        // Order counts only among siblings, so the old place means nothing in the new group and
        // the window starts on top of it.
        PlaceTop(*w);
        exposures.Apply(lock);
        BumpGeneration();
    }
    // A window that was at the top level reports the desktop, so null is left to mean failure.
    return old ? ToHwnd(old) : GetDesktopWindow();
}

extern "C" HWND GetWindow(HWND hWnd, UINT uCmd) {
    Lock lock;
    // The desktop handle has no record and would fail the lookup below. Its only relation is
    // GW_CHILD, the first top-level window.
    if (HandleValue(hWnd) == kDesktopHandle) {
        if (uCmd != GW_CHILD) return nullptr;
        auto top = Siblings(0);
        return top.empty() ? nullptr : ToHwnd(top.front()->hwnd);
    }
    WindowRecord* w = WinOrFail(hWnd);
    if (!w) return nullptr;
    if (uCmd == GW_OWNER) return ToHwnd(w->owner);
    if (uCmd == GW_CHILD) {
        auto children = Siblings(w->hwnd);
        return children.empty() ? nullptr : ToHwnd(children.front()->hwnd);
    }
    // The list includes the window itself, and its position there gives the neighbours. For a
    // top-level window the parent is 0, which lists the top-level windows.
    auto list = Siblings(w->parent);
    size_t at = 0;
    while (at < list.size() && list[at] != w) ++at;
    switch (uCmd) {
        case GW_HWNDFIRST:
            return ToHwnd(list.front()->hwnd);
        case GW_HWNDLAST:
            return ToHwnd(list.back()->hwnd);
        case GW_HWNDNEXT:
            // Running off either end gives null without an error; only an unknown command sets
            // one.
            return at + 1 < list.size() ? ToHwnd(list[at + 1]->hwnd) : nullptr;
        case GW_HWNDPREV:
            return at > 0 && at < list.size() ? ToHwnd(list[at - 1]->hwnd) : nullptr;
        default:
            SetLastError(ERROR_INVALID_GW_COMMAND);
            return nullptr;
    }
}

extern "C" HWND GetDesktopWindow(void) {
    return ToHwnd(kDesktopHandle);
}

// For a window of this process one lookup is enough. For another process the record may outlast
// its owner, so that owner is checked and cleared away if it has ended, and then the handle is
// looked up again. The lock is released in between.
extern "C" BOOL IsWindow(HWND hWnd) {
    const uint32_t h = HandleValue(hWnd);
    if (h == kDesktopHandle) return TRUE;
    uint32_t pid = 0, proc = 0;
    {
        Lock lock;
        WindowRecord* w = Win(h);
        if (!w) return FALSE;
        pid = w->pid;
        proc = w->proc;
    }
    if (pid == MyPid()) return TRUE;
    ReapIfEnded(proc);
    Lock lock;
    return Win(h) != nullptr;
}

extern "C" BOOL IsChild(HWND hWndParent, HWND hWnd) {
    Lock lock;
    WindowRecord* w = Win(hWnd);
    const uint32_t parent = HandleValue(hWndParent);
    // A window does not count as its own child, though IsSelfOrDescendant would accept it.
    return w && parent && w->hwnd != parent && IsSelfOrDescendant(w->hwnd, parent);
}

extern "C" DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
    Lock lock;
    WindowRecord* w = Win(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        // The output is cleared on failure too, so a caller that ignores the result does not read
        // an old value.
        if (lpdwProcessId) *lpdwProcessId = 0;
        return 0;
    }
    if (lpdwProcessId) *lpdwProcessId = w->pid;
    return w->tid;
}

extern "C" HWND FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName) {
    std::wstring className;
    // Null is tested first because it too passes IS_INTRESOURCE, and here it means any class.
    if (lpClassName && IS_INTRESOURCE(lpClassName)) {
        // An atom names a class of this process only.
        const WindowClass* c = FindClass(lpClassName);
        if (!c) return nullptr;
        className = c->name;
        // Points into the local string, which must live until the search below is over.
        lpClassName = className.c_str();
    }
    // Windows of ended processes are cleared first, so the search does not return one that nobody
    // answers for.
    ReapDeadProcesses();
    Lock lock;
    for (WindowRecord* w : Siblings(0)) {
        const WindowText& t = TextOf(*w);
        // The title compared is the shared copy, which is cut to kTitleChars, so a longer title
        // cannot be found by its full text.
        if (Matches(t.className, lpClassName) && Matches(t.title, lpWindowName)) return ToHwnd(w->hwnd);
    }
    return nullptr;
}

// The window system raises a window it activates, so the topmost shown pop-up the window owns is the
// one that was active last.
extern "C" HWND GetLastActivePopup(HWND hWnd) {
    ReapDeadProcesses();
    Lock lock;
    WindowRecord* owner = WinOrFail(hWnd);
    if (!owner) return nullptr;
    const std::vector<WindowRecord*> owned = OwnedWindows(owner->hwnd);
    // Goes from the end because OwnedWindows lists the topmost last. Hidden windows and those
    // being destroyed are passed over; with none left the window itself is the answer.
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
        if (((*it)->style & WS_VISIBLE) && !(*it)->destroying) return ToHwnd((*it)->hwnd);
    }
    return ToHwnd(owner->hwnd);
}

extern "C" BOOL EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam) {
    if (!lpEnumFunc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ReapDeadProcesses();
    std::vector<uint32_t> list;
    {
        Lock lock;
        // Only handles are collected under the lock. Windows created during the callbacks are not
        // reported, and those destroyed are skipped by CallBack.
        for (WindowRecord* w : Siblings(0)) list.push_back(w->hwnd);
    }
    return CallBack(list, lpEnumFunc, lParam);
}

extern "C" BOOL EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam) {
    if (!lpEnumFunc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Null and the desktop have no record to look up; their children are the top-level windows.
    if (!hWndParent || HandleValue(hWndParent) == kDesktopHandle) return EnumWindows(lpEnumFunc, lParam);
    std::vector<uint32_t> list;
    {
        Lock lock;
        if (!WinOrFail(hWndParent)) return FALSE;
        // Takes in all levels below the parent, unlike GetDlgItem, which stops at direct children.
        for (WindowRecord* w : Descendants(HandleValue(hWndParent))) list.push_back(w->hwnd);
    }
    return CallBack(list, lpEnumFunc, lParam);
}
