// Rectangles and sets of them: the regions, clips and visible areas of drawing. A RectSet holds
// disjoint, non-empty rectangles, top to bottom; two that share a whole edge are merged into one.
#pragma once

#include <cstddef>
#include <utility>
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

// Rectangles with room for a few inside: the sets of everyday clips take nothing from the heap.
class RectList {
public:
    static constexpr size_t kInline = 8;

    RectList() = default;
    RectList(const RectList& other) { Append(other); }
    RectList(RectList&& other) noexcept { *this = std::move(other); }
    RectList& operator=(const RectList& other) {
        if (this != &other) {
            clear();
            Append(other);
        }
        return *this;
    }
    RectList& operator=(RectList&& other) noexcept {
        if (this == &other) return *this;
        if (other.onHeap_) {
            heap_ = std::move(other.heap_);
            onHeap_ = true;
            size_ = heap_.size();
        } else {
            clear();
            Append(other);
        }
        other.clear();
        return *this;
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    RECT* begin() { return onHeap_ ? heap_.data() : inline_; }
    RECT* end() { return begin() + size_; }
    const RECT* begin() const { return onHeap_ ? heap_.data() : inline_; }
    const RECT* end() const { return begin() + size_; }
    RECT& operator[](size_t i) { return begin()[i]; }
    const RECT& operator[](size_t i) const { return begin()[i]; }

    void push_back(const RECT& r) {
        if (!onHeap_ && size_ < kInline) {
            inline_[size_++] = r;
            return;
        }
        if (!onHeap_) {
            heap_.assign(inline_, inline_ + size_);
            onHeap_ = true;
        }
        heap_.push_back(r);
        size_ = heap_.size();
    }
    void erase(size_t i) {
        if (onHeap_) {
            heap_.erase(heap_.begin() + ptrdiff_t(i));
        } else {
            for (size_t k = i + 1; k < size_; ++k) inline_[k - 1] = inline_[k];
        }
        --size_;
    }
    void clear() {
        heap_.clear();  // keeps its capacity for the next time
        size_ = 0;
    }
    void swap(RectList& other) {
        RectList t = std::move(other);
        other = std::move(*this);
        *this = std::move(t);
    }

private:
    void Append(const RectList& other) {
        for (const RECT& r : other) push_back(r);
    }

    RECT inline_[kInline];
    std::vector<RECT> heap_;
    bool onHeap_ = false;
    size_t size_ = 0;
};

class RectSet {
public:
    RectSet() = default;
    explicit RectSet(const RECT& r) {
        if (!IsEmpty(r)) rects_.push_back(r);
    }

    const RectList& rects() const { return rects_; }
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
    RectList rects_;
};

}  // namespace hs::gdi
