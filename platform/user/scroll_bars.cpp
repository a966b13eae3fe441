// A window's own scroll bars. The values live in the window's process: only its own code scrolls
// it. A destroyed window's values go when its handle is next looked up.
#include <windows.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

namespace {

// Ordered by window first, so the bars of one window are neighbours in the map; Forget depends on
// that.
struct BarKey {
    HWND window;
    int bar;
    bool operator<(const BarKey& other) const {
        return std::pair(window, bar) < std::pair(other.window, other.bar);
    }
};

// Guards g_bars. BarOf and Forget expect it to be held already. It is not recursive, so
// SetScrollPos, which goes through the public calls, must not hold it.
std::mutex g_lock;
std::map<BarKey, SCROLLINFO> g_bars;

// The window's style bits decide which bars exist; a bar other than the two standard ones is
// refused.
bool HasBar(HWND window, int bar) {
    if (!IsWindow(window)) return false;
    const LONG_PTR style = GetWindowLongW(window, GWL_STYLE);
    if (bar == SB_VERT) return (style & WS_VSCROLL) != 0;
    if (bar == SB_HORZ) return (style & WS_HSCROLL) != 0;
    return false;
}

// Makes a zeroed entry on first use. The reference stays good until Forget erases the entry, so
// use it only under the lock.
SCROLLINFO& BarOf(HWND window, int bar) {
    auto [at, made] = g_bars.try_emplace(BarKey{window, bar});
    if (made) at->second = SCROLLINFO{sizeof(SCROLLINFO), 0, 0, 0, 0, 0, 0};
    return at->second;
}

void Forget(HWND window) {
    // SB_HORZ is the lower of the two bar numbers, so the walk starts at the window's first entry.
    for (auto at = g_bars.lower_bound(BarKey{window, SB_HORZ});
         at != g_bars.end() && at->first.window == window;)
        at = g_bars.erase(at);
}

// The last position is the one that shows the final page: a range of 0 to 99 with a page of 10
// stops at 90. A page of 0 or 1 allows 99, and a page larger than the range leaves only nMin.
int Clamped(const SCROLLINFO& info, int position) {
    // nPage is unsigned; the cap keeps the cast from turning negative.
    const int page = static_cast<int>(std::min<UINT>(info.nPage, 0x7FFFFFFF));
    const int last = std::max(info.nMin, info.nMax - std::max(page - 1, 0));
    return std::clamp(position, info.nMin, last);
}

}  // namespace

extern "C" BOOL GetScrollInfo(HWND window, int bar, LPSCROLLINFO info) {
    if (!info || info->cbSize != sizeof(SCROLLINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard lock(g_lock);
    if (!HasBar(window, bar)) {
        Forget(window);
        SetLastError(ERROR_NO_SCROLLBARS);
        return FALSE;
    }
    const SCROLLINFO& kept = BarOf(window, bar);
    // Fields the mask does not name are left as the caller had them.
    if (info->fMask & SIF_RANGE) {
        info->nMin = kept.nMin;
        info->nMax = kept.nMax;
    }
    if (info->fMask & SIF_PAGE) info->nPage = kept.nPage;
    if (info->fMask & SIF_POS) info->nPos = kept.nPos;
    if (info->fMask & SIF_TRACKPOS) info->nTrackPos = kept.nTrackPos;
    return TRUE;
}

extern "C" int SetScrollInfo(HWND window, int bar, LPCSCROLLINFO info, BOOL) {
    if (!info || info->cbSize != sizeof(SCROLLINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard lock(g_lock);
    if (!HasBar(window, bar)) {
        Forget(window);
        return 0;
    }
    SCROLLINFO& kept = BarOf(window, bar);
    if (info->fMask & SIF_RANGE) {
        kept.nMin = info->nMin;
        // A reversed range collapses to its minimum, 5 to 2 being kept as 5 to 5, so that Clamped
        // has ordered bounds.
        kept.nMax = std::max(info->nMin, info->nMax);
    }
    if (info->fMask & SIF_PAGE) kept.nPage = info->nPage;
    if (info->fMask & SIF_POS) kept.nPos = info->nPos;
    // Done after all the fields are stored, and even when no position was given, since a new range
    // or page can strand the old one.
    kept.nPos = Clamped(kept, kept.nPos);
    kept.nTrackPos = kept.nPos;
    return kept.nPos;
}

extern "C" int GetScrollPos(HWND window, int bar) {
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
    return GetScrollInfo(window, bar, &info) ? info.nPos : 0;
}

extern "C" int SetScrollPos(HWND window, int bar, int position, BOOL redraw) {
    // Read before the change; a window without the bar gives 0 here.
    const int previous = GetScrollPos(window, bar);
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, position, 0};
    SetScrollInfo(window, bar, &info, redraw);
    return previous;
}

extern "C" int ScrollWindowEx(HWND window, int dx, int dy, const RECT*, const RECT*, HRGN, LPRECT update,
                              UINT flags) {
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return ERROR;
    }
    RECT client;
    GetClientRect(window, &client);
    // No pixels are moved: any real scroll reports the whole client area as needing paint, and a
    // scroll by nothing reports an empty one.
    if (update) *update = (dx || dy) ? client : RECT{0, 0, 0, 0};
    if ((dx || dy) && (flags & SW_INVALIDATE))
        InvalidateRect(window, nullptr, (flags & SW_ERASE) ? TRUE : FALSE);
    return (dx || dy) ? SIMPLEREGION : NULLREGION;
}
