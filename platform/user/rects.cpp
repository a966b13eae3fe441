// Rectangle arithmetic and the platform's rectangle functions.
#include "rects.h"

#include "handset/user.h"

namespace hs::user {

// Rebuilds the list: a rectangle clear of the cut is kept as it is, one that meets it gives way to
// as many as four pieces of itself. For {0,0,10,10} and the cut {2,3,5,6} the pieces are
// {0,0,10,3} above, {0,6,10,10} below, {0,3,2,6} left and {5,3,10,6} right. The side pieces stop
// at the cut's top and bottom, so they do not overlap the bands.
void SubtractFrom(std::vector<RECT>* rects, const RECT& cut) {
    if (Empty(cut)) return;
    std::vector<RECT> out;
    out.reserve(rects->size() + 4);
    for (const RECT& r : *rects) {
        RECT i = Intersect(r, cut);
        if (Empty(i)) {
            out.push_back(r);
            continue;
        }
        // Bands above and below the cut, then what is left and right of it between them.
        if (i.top > r.top) out.push_back(RECT{r.left, r.top, r.right, i.top});
        if (i.bottom < r.bottom) out.push_back(RECT{r.left, i.bottom, r.right, r.bottom});
        if (i.left > r.left) out.push_back(RECT{r.left, i.top, i.left, i.bottom});
        if (i.right < r.right) out.push_back(RECT{i.right, i.top, r.right, i.bottom});
    }
    rects->swap(out);
}

RECT NewlyCovered(const std::vector<RECT>& before, const std::vector<RECT>& after) {
    // Starts empty, which Bound ignores, so the origin is not drawn into the result.
    RECT box{};
    for (const RECT& a : after) {
        // One rectangle of the new set is whittled down by the whole old set, and what survives
        // widens the box. The box can take in old ground: going from {0,0,10,10} to {0,0,20,20}
        // leaves two strips whose bounding box is {0,0,20,20}.
        std::vector<RECT> rest{a};
        for (const RECT& b : before) SubtractFrom(&rest, b);
        for (const RECT& r : rest) box = Bound(box, r);
    }
    return box;
}

}  // namespace hs::user

using namespace hs::user;

extern "C" BOOL SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom) {
    if (!lprc) return FALSE;
    *lprc = RECT{xLeft, yTop, xRight, yBottom};
    return TRUE;
}

extern "C" BOOL SetRectEmpty(LPRECT lprc) {
    if (!lprc) return FALSE;
    *lprc = RECT{};
    return TRUE;
}

extern "C" BOOL CopyRect(LPRECT lprcDst, const RECT* lprcSrc) {
    if (!lprcDst || !lprcSrc) return FALSE;
    *lprcDst = *lprcSrc;
    return TRUE;
}

extern "C" BOOL IsRectEmpty(const RECT* lprc) {
    return !lprc || Empty(*lprc);
}

// The right and bottom edges lie outside: {0,0,10,10} holds (9,9) but not (10,10).
extern "C" BOOL PtInRect(const RECT* lprc, POINT pt) {
    return lprc && Contains(*lprc, pt.x, pt.y);
}

extern "C" BOOL IntersectRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2) {
    if (!lprcDst) return FALSE;
    // A missing source still clears the destination before the call fails.
    if (!lprcSrc1 || !lprcSrc2) {
        *lprcDst = RECT{};
        return FALSE;
    }
    *lprcDst = Intersect(*lprcSrc1, *lprcSrc2);
    return !Empty(*lprcDst);
}

extern "C" BOOL UnionRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2) {
    if (!lprcDst) return FALSE;
    // A null source counts as an empty rectangle, so the result is the other one.
    RECT a = lprcSrc1 ? *lprcSrc1 : RECT{};
    RECT b = lprcSrc2 ? *lprcSrc2 : RECT{};
    *lprcDst = Bound(a, b);
    return !Empty(*lprcDst);
}

// The result is the first rectangle less the second only where that leaves a rectangle.
extern "C" BOOL SubtractRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2) {
    if (!lprcDst || !lprcSrc1 || !lprcSrc2) return FALSE;
    // Works on a copy and stores it last, so the destination may be one of the sources.
    RECT r = *lprcSrc1;
    const RECT& c = *lprcSrc2;
    RECT i = Intersect(r, c);
    if (!Empty(i)) {
        bool spansX = i.left == r.left && i.right == r.right;
        bool spansY = i.top == r.top && i.bottom == r.bottom;
        // Full cover is tested first, because it would also satisfy the edge cases below.
        // Otherwise the cut must span one whole side: {0,0,10,10} less {0,0,10,4} gives
        // {0,4,10,10}, while a cut in a corner leaves the rectangle whole.
        if (spansX && spansY) {
            r = RECT{};
        } else if (spansX && i.top == r.top) {
            r.top = i.bottom;
        } else if (spansX && i.bottom == r.bottom) {
            r.bottom = i.top;
        } else if (spansY && i.left == r.left) {
            r.left = i.right;
        } else if (spansY && i.right == r.right) {
            r.right = i.left;
        }
    }
    *lprcDst = r;
    return !Empty(r);
}

extern "C" BOOL OffsetRect(LPRECT lprc, int dx, int dy) {
    if (!lprc) return FALSE;
    *lprc = Offset(*lprc, dx, dy);
    return TRUE;
}

// Negative amounts shrink, with no stop at zero size: {0,0,10,10} by -6 becomes {6,6,4,4}, which
// counts as empty.
extern "C" BOOL InflateRect(LPRECT lprc, int dx, int dy) {
    if (!lprc) return FALSE;
    lprc->left -= dx;
    lprc->top -= dy;
    lprc->right += dx;
    lprc->bottom += dy;
    return TRUE;
}

extern "C" BOOL EqualRect(const RECT* lprc1, const RECT* lprc2) {
    if (!lprc1 || !lprc2) return FALSE;
    return lprc1->left == lprc2->left && lprc1->top == lprc2->top && lprc1->right == lprc2->right &&
           lprc1->bottom == lprc2->bottom;
}
