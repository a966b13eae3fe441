// Rectangles and sets of them: the regions, clips and visible areas of drawing. A RectSet holds
// disjoint, non-empty rectangles, top to bottom; two that share a whole edge are merged into one.
#pragma once

#include <vector>

#include "handset/base.h"

namespace hs::gdi {

inline bool IsEmpty(const RECT& r) {
    return r.left >= r.right || r.top >= r.bottom;
}
inline RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
           a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
    if (IsEmpty(r)) return RECT{};
    return r;
}
inline RECT Offset(RECT r, int dx, int dy) {
    return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}
// The bounding box of both; an empty rectangle adds nothing.
inline RECT Bounds(const RECT& a, const RECT& b) {
    if (IsEmpty(a)) return b;
    if (IsEmpty(b)) return a;
    return RECT{a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
                a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom};
}
inline bool Contains(const RECT& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}
// A rectangle given with its edges in either order, as the platform's region calls accept them.
inline RECT Normalized(int l, int t, int r, int b) {
    return RECT{l < r ? l : r, t < b ? t : b, l < r ? r : l, t < b ? b : t};
}

class RectSet {
public:
    RectSet() = default;
    explicit RectSet(const RECT& r) {
        if (!IsEmpty(r)) rects_.push_back(r);
    }

    const std::vector<RECT>& rects() const { return rects_; }
    bool empty() const { return rects_.empty(); }
    RECT bounds() const;
    // NULLREGION, SIMPLEREGION or COMPLEXREGION.
    int kind() const;
    bool Contains(int x, int y) const;
    bool Meets(const RECT& r) const;

    void Intersect(const RECT& r);
    void Intersect(const RectSet& other);
    void Subtract(const RECT& r);
    void Subtract(const RectSet& other);
    void Unite(const RectSet& other);
    void Xor(const RectSet& other);
    void Offset(int dx, int dy);
    bool operator==(const RectSet& other) const;

private:
    void Merge();
    std::vector<RECT> rects_;
};

}  // namespace hs::gdi
