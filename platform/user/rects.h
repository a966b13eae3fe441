// Rectangle arithmetic for the window table (the public rectangle functions use it too).
#pragma once

#include <vector>

#include "handset/base.h"

namespace hs::user {

inline bool Empty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}
inline RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
           a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
    if (Empty(r)) r = RECT{};
    return r;
}
// The bounding box; an empty side counts for nothing.
inline RECT Bound(const RECT& a, const RECT& b) {
    if (Empty(a)) return Empty(b) ? RECT{} : b;
    if (Empty(b)) return a;
    return RECT{a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
                a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom};
}
inline RECT Offset(RECT r, int dx, int dy) {
    return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}
inline bool Contains(const RECT& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Removes `cut` from a set of disjoint rectangles; they stay disjoint.
void SubtractFrom(std::vector<RECT>* rects, const RECT& cut);
// The bounding box of what `after` covers and `before` does not (empty when nothing).
RECT NewlyCovered(const std::vector<RECT>& before, const std::vector<RECT>& after);

}  // namespace hs::user
