/*
 * Region algebra over lists of half-open rectangles. Subtraction is the core step: union,
 * symmetric difference and equality are all built from it, because removing one operand from the
 * other first leaves pieces that can be appended without overlap. Operations that cut rectangles
 * collect the pieces in a fresh list and swap it in, so the list being walked never changes
 * underneath the loop. Merge then joins and sorts what the set-wide operations leave behind.
 */
#include "rect_set.h"

#include <algorithm>

#include "handset/gdi.h"

namespace hs::gdi {

RECT RectSet::bounds() const {
    // Starts empty, which Bounds ignores, so an empty set answers the all-zero rectangle.
    RECT b{};
    for (const RECT& r : rects_) b = Bounds(b, r);
    return b;
}

int RectSet::kind() const {
    if (rects_.empty()) return NULLREGION;
    return rects_.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

bool RectSet::Contains(int x, int y) const {
    for (const RECT& r : rects_) {
        // Qualified because the member of the same name hides the free function here.
        if (hs::gdi::Contains(r, x, y)) return true;
    }
    return false;
}

bool RectSet::Meets(const RECT& r) const {
    for (const RECT& own : rects_) {
        if (!IsEmpty(hs::gdi::Intersect(own, r))) return true;
    }
    return false;
}

void RectSet::Intersect(const RECT& r) {
    RectList out;
    for (const RECT& own : rects_) {
        RECT i = hs::gdi::Intersect(own, r);
        if (!IsEmpty(i)) out.push_back(i);
    }
    rects_.swap(out);
}

// Both operands are disjoint within themselves, so the pairwise overlaps are disjoint too.
void RectSet::Intersect(const RectSet& other) {
    RectList out;
    for (const RECT& a : rects_) {
        for (const RECT& b : other.rects_) {
            RECT i = hs::gdi::Intersect(a, b);
            if (!IsEmpty(i)) out.push_back(i);
        }
    }
    rects_.swap(out);
    Merge();
}

// Cutting (3,4,6,7) out of (0,0,10,10) leaves (0,0,10,4) above, (0,7,10,10) below, (0,4,3,7) left
// and (6,4,10,7) right.
void RectSet::Subtract(const RECT& cut) {
    if (IsEmpty(cut)) return;
    RectList out;
    for (const RECT& r : rects_) {
        RECT i = hs::gdi::Intersect(r, cut);
        if (IsEmpty(i)) {
            out.push_back(r);
            continue;
        }
        // What is left: a band above, a band below, and the two sides of the cut's rows.
        if (r.top < i.top) out.push_back(RECT{r.left, r.top, r.right, i.top});
        if (i.bottom < r.bottom) out.push_back(RECT{r.left, i.bottom, r.right, r.bottom});
        if (r.left < i.left) out.push_back(RECT{r.left, i.top, i.left, i.bottom});
        if (i.right < r.right) out.push_back(RECT{i.right, i.top, r.right, i.bottom});
    }
    rects_.swap(out);
    Merge();
}

void RectSet::Subtract(const RectSet& other) {
    for (const RECT& r : other.rects_) {
        if (rects_.empty()) break;
        Subtract(r);
    }
}

void RectSet::Unite(const RectSet& other) {
    // Only the part of the other set not yet covered is added; appending it whole could overlap.
    RectSet extra = other;
    extra.Subtract(*this);
    for (const RECT& r : extra.rects_) rects_.push_back(r);
    Merge();
}

void RectSet::Xor(const RectSet& other) {
    RectSet a = *this;
    a.Subtract(other);
    RectSet b = other;
    b.Subtract(*this);
    // Assigned only now, since both differences need the original operands.
    rects_ = a.rects_;
    for (const RECT& r : b.rects_) rects_.push_back(r);
    Merge();
}

void RectSet::Offset(int dx, int dy) {
    // A shift keeps order and disjointness, so no Merge is needed.
    for (RECT& r : rects_) r = hs::gdi::Offset(r, dx, dy);
}

bool RectSet::operator==(const RectSet& other) const {
    // Equal point sets: neither leaves anything outside the other.
    RectSet a = *this;
    // Comparing lists would not do: an L shape can be split into two rectangles in two ways.
    a.Subtract(other);
    if (!a.empty()) return false;
    RectSet b = other;
    b.Subtract(*this);
    return b.empty();
}

void RectSet::Merge() {
    // Joins pairs that share a whole edge until none do; sets stay small, so pairs are cheap.
    bool merged = true;
    while (merged && rects_.size() > 1) {
        merged = false;
        // Restarts from the first pair after each join, as the grown rectangle may now fit an
        // earlier one.
        for (size_t i = 0; i < rects_.size() && !merged; ++i) {
            for (size_t j = i + 1; j < rects_.size(); ++j) {
                RECT& a = rects_[i];
                const RECT& b = rects_[j];
                bool sameColumns = a.left == b.left && a.right == b.right;
                bool sameRows = a.top == b.top && a.bottom == b.bottom;
                if (sameColumns && (a.bottom == b.top || b.bottom == a.top)) {
                    a.top = std::min(a.top, b.top);
                    a.bottom = std::max(a.bottom, b.bottom);
                } else if (sameRows && (a.right == b.left || b.right == a.left)) {
                    a.left = std::min(a.left, b.left);
                    a.right = std::max(a.right, b.right);
                } else {
                    continue;
                }
                // Must follow the reads of b, whose slot this overwrites or drops; a stays valid
                // because i < j.
                rects_.erase(j);
                merged = true;
                break;
            }
        }
    }
    // A stable order (rows, then columns) so that drawing walks the set top to bottom.
    std::sort(rects_.begin(), rects_.end(),
              [](const RECT& a, const RECT& b) { return a.top != b.top ? a.top < b.top : a.left < b.left; });
}

}  // namespace hs::gdi
