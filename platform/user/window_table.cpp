/*
 * Keeps windows in fixed slots of the shared section, reached by handles that combine slot and
 * generation. Parent and owner links are handles too, resolved again through Win at each step, so
 * a broken link ends a walk instead of leading to freed data. Stacking comes from sorting on band
 * and z, screen position from adding up parent offsets, and visible area from subtracting whatever
 * lies above. Code that changes the layout builds an Exposures first and calls Apply afterwards;
 * the difference becomes update boxes, and the queues concerned are woken to paint.
 */
#include "window_table.h"

#include <algorithm>
#include <cstring>

#include "desktop.h"
#include "handset/host/text.h"
#include "handset/user.h"
#include "queue.h"

namespace hs::user {

namespace {
constexpr int kMaxDepth = 64;  // guards walks up the tree against a damaged table

// The topmost style counts only for windows without a parent; on a child it has no effect on
// stacking.
int Band(const WindowRecord& w) {
    return (!w.parent && (w.exStyle & WS_EX_TOPMOST)) ? 1 : 0;
}

bool Visible(const WindowRecord& w) {
    return (w.style & WS_VISIBLE) != 0;
}

void SortTopFirst(std::vector<WindowRecord*>* list) {
    std::sort(list->begin(), list->end(),
              [](const WindowRecord* a, const WindowRecord* b) { return IsAbove(*a, *b); });
}

// Starts from the window's owner, so a window does not count as owned by itself. If A owns B and B
// owns C, C is owned by both.
bool OwnedBy(const WindowRecord& w, uint32_t owner) {
    uint32_t o = w.owner;
    for (int i = 0; o && i < kMaxDepth; ++i) {
        if (o == owner) return true;
        WindowRecord* next = Win(o);
        o = next ? next->owner : 0;
    }
    return false;
}
}  // namespace

// The slot sits above bit 0, which is zero in every handle AllocWindow makes. Slot 5 is stored as
// 10, and 10 >> 1 gives 5 again. Comparing the whole handle then rejects one from an earlier
// generation of that slot. The mask agrees with AllocWindow's modulo only while kMaxWindows is a
// power of two.
WindowRecord* Win(uint32_t hwnd) {
    if (!hwnd || (hwnd & 1)) return nullptr;
    uint32_t slot = (hwnd >> 1) & (kMaxWindows - 1);
    Section& s = State();
    if (slot >= s.windowHigh) return nullptr;
    WindowRecord& w = s.windows[slot];
    return w.hwnd == hwnd ? &w : nullptr;
}

WindowRecord* WinOrFail(uint32_t hwnd) {
    WindowRecord* w = Win(hwnd);
    if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

// The index is the record's position in the table, so `w` must refer to the table entry itself,
// not to a copy.
WindowText& TextOf(const WindowRecord& w) {
    Section& s = State();
    return s.texts[&w - s.windows];
}

WindowRecord* ParentOf(const WindowRecord& w) {
    return w.parent ? Win(w.parent) : nullptr;
}

// True only when the walk reaches a window without a parent; a dead parent handle or too deep a
// chain counts as hidden.
bool IsShown(const WindowRecord& w) {
    const WindowRecord* at = &w;
    for (int i = 0; at && i < kMaxDepth; ++i) {
        if (!Visible(*at)) return false;
        if (!at->parent) return true;
        at = Win(at->parent);
    }
    return false;
}

// Equality is tested before the lookup, so a handle matches itself even if its window is gone. An
// `ancestor` of 0 matches nothing.
bool IsSelfOrDescendant(uint32_t hwnd, uint32_t ancestor) {
    for (int i = 0; hwnd && i < kMaxDepth; ++i) {
        if (hwnd == ancestor) return true;
        WindowRecord* w = Win(hwnd);
        hwnd = w ? w->parent : 0;
    }
    return false;
}

// If a parent handle no longer resolves, the last window reached is the answer; 0 means that
// `hwnd` itself is dead.
uint32_t TopLevelOf(uint32_t hwnd) {
    WindowRecord* w = Win(hwnd);
    for (int i = 0; w && w->parent && i < kMaxDepth; ++i) {
        WindowRecord* p = Win(w->parent);
        if (!p) break;
        w = p;
    }
    return w ? w->hwnd : 0;
}

int Depth(const WindowRecord& w) {
    int depth = 0;
    const WindowRecord* at = &w;
    while (at->parent && depth < kMaxDepth) {
        at = Win(at->parent);
        if (!at) break;
        ++depth;
    }
    return depth;
}

// Band outranks z: a topmost window with z 2 is above an ordinary one with z 50. Equal windows are
// not above each other, which std::sort requires.
bool IsAbove(const WindowRecord& a, const WindowRecord& b) {
    int ba = Band(a), bb = Band(b);
    return ba != bb ? ba > bb : a.z > b.z;
}

std::vector<WindowRecord*> Siblings(uint32_t parent) {
    Section& s = State();
    std::vector<WindowRecord*> list;
    for (uint32_t i = 0; i < s.windowHigh; ++i) {
        WindowRecord& w = s.windows[i];
        if (w.hwnd && w.parent == parent) list.push_back(&w);
    }
    SortTopFirst(&list);
    return list;
}

std::vector<WindowRecord*> OwnedWindows(uint32_t owner) {
    Section& s = State();
    std::vector<WindowRecord*> list;
    for (uint32_t i = 0; i < s.windowHigh; ++i) {
        WindowRecord& w = s.windows[i];
        if (w.hwnd && !w.parent && OwnedBy(w, owner)) list.push_back(&w);
    }
    SortTopFirst(&list);
    std::reverse(list.begin(), list.end());
    return list;
}

std::vector<WindowRecord*> Descendants(uint32_t root) {
    std::vector<WindowRecord*> out;
    std::vector<uint32_t> stack{root};
    // The size limit ends the loop should damaged links form a cycle. With children A above B, and
    // A1 inside A, the result is A, A1, B.
    while (!stack.empty() && out.size() < kMaxWindows) {
        uint32_t at = stack.back();
        stack.pop_back();
        auto children = Siblings(at);
        // Pushed bottom first so that the topmost child comes out first, each before its own.
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back((*it)->hwnd);
        if (at != root) out.push_back(Win(at));
    }
    return out;
}

RECT ScreenRect(const WindowRecord& w) {
    POINT origin{0, 0};
    if (WindowRecord* p = ParentOf(w)) origin = ClientOrigin(*p);
    return RECT{origin.x + w.x, origin.y + w.y, origin.x + w.x + w.cx, origin.y + w.y + w.cy};
}

// There is no frame offset: the client area is the whole window. A child at 10,20 in a parent at
// 100,50 has its origin at 110,70.
POINT ClientOrigin(const WindowRecord& w) {
    POINT at{0, 0};
    const WindowRecord* cur = &w;
    for (int i = 0; cur && i < kMaxDepth; ++i) {
        at.x += cur->x;
        at.y += cur->y;
        cur = ParentOf(*cur);
    }
    return at;
}

// Clips to every ancestor, then climbs level by level, subtracting visible siblings above the
// window and above each ancestor, since those cover it too. The clipping loop needs no depth limit
// because IsShown has already proved that the parent chain ends.
std::vector<RECT> VisibleRects(const WindowRecord& w) {
    std::vector<RECT> visible;
    if (!IsShown(w)) return visible;
    RECT clip = ScreenRect(w);
    for (const WindowRecord* p = ParentOf(w); p; p = ParentOf(*p)) clip = Intersect(clip, ScreenRect(*p));
    if (Empty(clip)) return visible;
    visible.push_back(clip);
    Section& s = State();
    const WindowRecord* level = &w;
    for (int depth = 0; level && depth < kMaxDepth && !visible.empty(); ++depth) {
        for (uint32_t i = 0; i < s.windowHigh; ++i) {
            const WindowRecord& o = s.windows[i];
            if (!o.hwnd || &o == level || o.parent != level->parent || !Visible(o)) continue;
            if (IsAbove(o, *level)) SubtractFrom(&visible, ScreenRect(o));
        }
        level = ParentOf(*level);
    }
    if (w.style & WS_CLIPCHILDREN) {
        for (uint32_t i = 0; i < s.windowHigh && !visible.empty(); ++i) {
            const WindowRecord& c = s.windows[i];
            if (c.hwnd && c.parent == w.hwnd && Visible(c)) SubtractFrom(&visible, ScreenRect(c));
        }
    }
    return visible;
}

uint32_t WindowAt(int x, int y, bool enabledOnly) {
    for (WindowRecord* top : Siblings(0)) {
        if (!Visible(*top) || !Contains(ScreenRect(*top), x, y)) continue;
        if (enabledOnly && (top->style & WS_DISABLED)) return 0;
        WindowRecord* at = top;
        for (int depth = 0; depth < kMaxDepth; ++depth) {
            WindowRecord* next = nullptr;
            for (WindowRecord* c : Siblings(at->hwnd)) {
                if (!Visible(*c) || !Contains(ScreenRect(*c), x, y)) continue;
                if (!enabledOnly || !(c->style & WS_DISABLED)) next = c;
                // The topmost visible child under the point settles this level even when disabled:
                // the search then stays with the parent and does not try a sibling underneath.
                break;
            }
            if (!next) break;
            at = next;
        }
        return at->hwnd;
    }
    return 0;
}

namespace {
// Pop-ups that belong on top of their owner wherever it goes: menu bars and the done button.
bool RidesOnOwner(const WindowRecord& w) {
    const wchar_t* name = TextOf(w).className;
    return EqualsNoCase(name, L"menu_worker") || EqualsNoCase(name, L"HHDoneButton");
}
}  // namespace

void PlaceTop(WindowRecord& w) {
    Section& s = State();
    w.z = ++s.zTop;
    if (w.parent) return;
    // Riders are numbered after their owner and so land above it: with zTop at 40, the window gets
    // 41 and its rider 42.
    for (uint32_t i = 0; i < s.windowHigh; ++i) {
        WindowRecord& o = s.windows[i];
        if (o.hwnd && !o.parent && o.owner == w.hwnd && RidesOnOwner(o)) o.z = ++s.zTop;
    }
}

void PlaceBottom(WindowRecord& w) {
    w.z = --State().zBottom;
}

// Renumbers all the siblings with fresh values. With A, B, C from the top and zTop at 10, placing
// C below A gives A 13, C 12, B 11. If `above` is not another sibling, the window goes last.
void PlaceBelow(WindowRecord& w, const WindowRecord& above) {
    auto list = Siblings(w.parent);
    list.erase(std::remove(list.begin(), list.end(), &w), list.end());
    auto at = std::find(list.begin(), list.end(), &above);
    list.insert(at == list.end() ? list.end() : at + 1, &w);
    Section& s = State();
    int64_t z = s.zTop + int64_t(list.size());
    s.zTop = z;
    for (WindowRecord* sibling : list) sibling->z = z--;
}

WindowRecord* AllocWindow() {
    Section& s = State();
    // Starting after the last slot handed out delays the reuse of freed slots.
    for (uint32_t n = 0; n < kMaxWindows; ++n) {
        uint32_t slot = (s.nextWindow + n) % kMaxWindows;
        WindowRecord& w = s.windows[slot];
        if (w.hwnd) continue;
        // Read before the record is wiped. Generations run from 1 to kMaxGen and then return to 1.
        uint32_t gen = w.gen % kMaxGen + 1;
        std::memset(static_cast<void*>(&w), 0, sizeof w);
        std::memset(&s.texts[slot], 0, sizeof s.texts[slot]);
        w.gen = gen;
        w.hwnd = (gen << kGenShift) | (slot << 1);
        if (slot >= s.windowHigh) s.windowHigh = slot + 1;
        s.nextWindow = (slot + 1) % kMaxWindows;
        return &w;
    }
    return nullptr;
}

void FreeWindow(Lock& lock, WindowRecord& w) {
    Section& s = State();
    // Must come before the wipe, as it needs the record's queue and update state to correct the
    // paint count.
    ClearUpdate(w);
    if (QueueAlive(w.queue)) {
        QueueRecord& q = Queue(w.queue);
        if (q.focus == w.hwnd) q.focus = 0;
        if (q.active == w.hwnd) q.active = 0;
    }
    if (s.capture == w.hwnd) s.capture = 0;
    if (s.lastDownHwnd == w.hwnd) s.lastDownHwnd = 0;
    // Owned windows survive with no owner. Children are not touched here; RemoveWindowTree frees
    // them first.
    for (uint32_t i = 0; i < s.windowHigh; ++i) {
        if (s.windows[i].hwnd && s.windows[i].owner == w.hwnd) s.windows[i].owner = 0;
    }
    // The generation outlives the window so that the slot's next handle differs from this one.
    uint32_t gen = w.gen;
    std::memset(static_cast<void*>(&w), 0, sizeof w);
    w.gen = gen;
    (void)lock;
}

bool HasUpdate(const WindowRecord& w) {
    return !Empty(w.update) || (w.updateFlags & kUpdateInternal);
}

// Takes client coordinates; a rectangle wholly outside the client area changes nothing. Two
// updates at 0,0-10,10 and 50,50-60,60 merge into 0,0-60,60, including the space between.
void AddUpdate(Lock& lock, WindowRecord& w, const RECT& clientRect, bool erase) {
    RECT r = Intersect(clientRect, ClientRect(w));
    if (Empty(r)) return;
    bool had = HasUpdate(w);
    w.update = Bound(w.update, r);
    if (erase) w.updateFlags |= kUpdateErase;
    // paintCount counts windows with something to paint, not requests, so it rises only when this
    // window had no update before.
    if (!had && QueueAlive(w.queue)) ++Queue(w.queue).paintCount;
    if (QueueAlive(w.queue)) {
        Queue(w.queue).changed |= QS_PAINT;
        lock.Wake(w.queue);
    }
}

void ClearUpdate(WindowRecord& w) {
    // Tested before the fields are reset, or the window would no longer appear to have been
    // counted.
    if (HasUpdate(w) && QueueAlive(w.queue) && Queue(w.queue).paintCount) --Queue(w.queue).paintCount;
    w.update = RECT{};
    w.updateFlags = 0;
}

// Construct this before the layout changes. Entries are keyed by handle, so a window removed in
// between simply finds no match in Apply.
Exposures::Exposures() {
    Section& s = State();
    for (uint32_t i = 0; i < s.windowHigh; ++i) {
        const WindowRecord& w = s.windows[i];
        if (w.hwnd && IsShown(w)) before_.push_back(Entry{w.hwnd, VisibleRects(w)});
    }
    desktopBefore_ = DesktopRects();
}

void Exposures::Apply(Lock& lock) {
    Section& s = State();
    static const std::vector<RECT> kNothing;
    for (uint32_t i = 0; i < s.windowHigh; ++i) {
        WindowRecord& w = s.windows[i];
        if (!w.hwnd || !IsShown(w)) continue;
        // A window that was not shown before compares against nothing, so all of its visible area
        // counts as new.
        const std::vector<RECT>* before = &kNothing;
        for (const Entry& e : before_) {
            if (e.hwnd == w.hwnd) {
                before = &e.visible;
                break;
            }
        }
        RECT box = NewlyCovered(*before, VisibleRects(w));
        if (Empty(box)) continue;
        POINT origin = ClientOrigin(w);
        // Shifts the box from screen to client coordinates: left edge 130 in a window with origin
        // 100 becomes 30.
        AddUpdate(lock, w, Offset(box, -origin.x, -origin.y), true);
    }
    const RECT uncovered = NewlyCovered(desktopBefore_, DesktopRects());
    if (!Empty(uncovered)) NoteDesktopExposed(uncovered);
}

void RemoveWindowTree(Lock& lock, WindowRecord& root) {
    auto below = Descendants(root.hwnd);
    // Walks the parents-first list backwards, so each window is freed before its parent.
    for (auto it = below.rbegin(); it != below.rend(); ++it) FreeWindow(lock, **it);
    FreeWindow(lock, root);
}

// Picks the highest eligible top-level window, skipping `leaving`, which may still be in the
// table. The shared foreground changes at once, while another queue's thread learns of it later
// through the queued kActivate message.
uint32_t PassForeground(Lock& lock, uint32_t leaving, uint32_t directQueue) {
    Section& s = State();
    for (WindowRecord* w : Siblings(0)) {
        if (w->hwnd == leaving || !Visible(*w) || (w->style & WS_DISABLED) || (w->exStyle & WS_EX_NOACTIVATE))
            continue;
        s.foreground = w->hwnd;
        if (w->queue != directQueue) {
            QueuedMessage m{};
            m.hwnd = w->hwnd;
            m.wParam = WA_ACTIVE;
            m.lParam = leaving;
            m.kind = kActivate;
            Enqueue(lock, w->queue, m, false);
        }
        return w->hwnd;
    }
    s.foreground = 0;
    return 0;
}

}  // namespace hs::user
