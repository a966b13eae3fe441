// ScrollOSB: the ring of rendered items under the list box and the list view.
#include <algorithm>
#include <climits>

#include "qfwScrollOSB.h"

// Keeps list items drawn in a bitmap used as a ring, so that scrolling mostly copies pixels
// instead of drawing items. A content row y lives at ring row y modulo the ring height, and the
// items from m_first up to m_end are those buffered for the content range m_windowTop to
// m_windowBottom. ScrollBy moves the position and notes that the window must follow; Paint copies
// the view and then draws the items coming up. Invalidate queues items, and Flush has to run for
// them to be drawn again. Whatever clears m_valid makes the next Paint rebuild the run.
ScrollOSB::ScrollOSB(const Items* items, ItemOps ops) : m_items(items), m_ops(ops) {}

ScrollOSB::~ScrollOSB() {
    Release();
}

// Can be called repeatedly: the brush is set to null once deleted. Create relies on this to start
// afresh.
void ScrollOSB::Release() {
    m_pixels.Destroy();
    if (m_bkBrush) DeleteObject(m_bkBrush);
    m_bkBrush = nullptr;
    m_dirty.clear();
    m_dirty.shrink_to_fit();
    m_valid = false;
}

RECT ScrollOSB::ItemRect(size_t index) const {
    return m_ops.contentRect((*m_items)[index]);
}

int ScrollOSB::RingRow(int y) const {
    // The second modulo handles negative rows, which occur above the content's start: with a ring
    // of 300, y = -5 gives 295.
    return m_ringHeight > 0 ? ((y % m_ringHeight) + m_ringHeight) % m_ringHeight : 0;
}

void ScrollOSB::SetWindow(int top, int bottom) {
    m_windowTop = top;
    m_windowBottom = bottom;
}

// The ring is three views high, one above the view, the view itself and one below. For a height of
// 100 the window is -100 to 200. The window must not be taller than the ring, or two of its rows
// would share one ring row. The position returns to 0.
void ScrollOSB::NewRing(int width, int height) {
    m_viewWidth = m_ringWidth = width;
    m_viewHeight = height;
    m_marginAbove = height;
    m_extentBelow = 2 * height;
    m_ringHeight = 3 * height;
    m_pos = 0;
    SetWindow(-height, 2 * height);
    m_pendingShift = 0;
}

bool ScrollOSB::Create(HDC dc, int width, int height) {
    Release();
    NewRing(std::max(width, 0), std::max(height, 0));
    const bool made = m_pixels.Create(dc, m_ringWidth, m_ringHeight) != FALSE;
    m_bkBrush = CreateSolidBrush(m_bkColor);
    m_valid = false;
    return made && m_bkBrush != nullptr;
}

bool ScrollOSB::SetViewSize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    // A view that fits the existing bitmap reuses it and keeps the position; the spare rows are
    // split evenly above and below. A ring of 300 and a height of 101 give a margin of 99 and a
    // window of 299 rows, still within the ring. A larger view goes through NewRing and starts
    // again at position 0.
    if (width <= m_ringWidth && height <= m_ringHeight) {
        if (width == m_viewWidth && height == m_viewHeight) return true;
        const int margin = (m_ringHeight - height) / 2;
        m_viewWidth = width;
        m_viewHeight = height;
        m_marginAbove = margin;
        m_extentBelow = height + margin;
        SetWindow(m_pos - margin, m_pos + height + margin);
        m_pendingShift = 0;
        MarkInvalid();
        return true;
    }
    NewRing(width, height);
    m_pixels.Resize(m_ringWidth, m_ringHeight);
    MarkInvalid();
    return true;
}

// Jumps without using what is buffered: the window is placed around y and the next Paint finds and
// draws the items anew.
void ScrollOSB::SetScrollPos(int y) {
    m_pos = y;
    SetWindow(y - m_marginAbove, y + m_extentBelow);
    m_pendingShift = 0;
    m_dirty.clear();
    m_valid = false;
}

void ScrollOSB::MarkInvalid() {
    m_valid = false;
    m_dirty.clear();
}

void ScrollOSB::ReleasePixels() {
    m_pixels.ReleaseBitmap();
    MarkInvalid();
}

void ScrollOSB::ScrollBy(int delta) {
    if (delta == 0 || !m_valid) return;
    const bool atStart = m_first == 0, atEnd = m_end >= Count();
    if ((atStart && atEnd) || (delta > 0 && atEnd) || (delta < 0 && atStart)) {
        m_pos += delta;  // the ring already holds all that can come into view
        return;
    }
    // A step as long as the margin on that side could bring rows into view that are not buffered,
    // so it is handled as a jump. With a view of 100 and a fresh ring that means 100 or more
    // either way.
    if ((delta > 0 && delta >= m_extentBelow - m_viewHeight) || (delta < 0 && -delta >= m_marginAbove)) {
        SetScrollPos(m_pos + delta);
        return;
    }
    if ((delta > 0 && m_pos - m_windowTop < m_marginAbove) ||
        (delta < 0 && m_windowBottom - m_pos < m_extentBelow)) {
        m_pos += delta;  // the window is still ahead of the view in the direction of travel
        return;
    }
    // Serves as a flag that is later tested for being non-zero. ApplyPendingShift works out the
    // distance from m_pos, so several steps before one paint add up.
    m_pendingShift = delta;
    m_pos += delta;
}

void ScrollOSB::SetBackColour(COLORREF colour) {
    // The same colour still goes on when there is no brush, as after Release.
    if (colour == m_bkColor && m_bkBrush) return;
    m_bkColor = colour;
    if (m_bkBrush) DeleteObject(m_bkBrush);
    m_bkBrush = CreateSolidBrush(colour);
    if (m_valid) RedrawAll();
}

void ScrollOSB::Fill(const RECT& rect) {
    if (!m_pixels.Pixels() || m_ringHeight <= 0 || rect.bottom <= rect.top) return;
    const int height = rect.bottom - rect.top;
    if (height >= m_ringHeight) {
        const RECT all{rect.left, 0, rect.right, m_ringHeight};
        m_pixels.FillRect(&all, m_bkBrush);
        return;
    }
    // The rectangle is in content rows and may run over the ring's end. With a ring of 300, rows
    // 280 to 330 become 280 to 300 and then 0 to 30.
    const int top = RingRow(rect.top);
    const RECT first{rect.left, top, rect.right, std::min(top + height, m_ringHeight)};
    m_pixels.FillRect(&first, m_bkBrush);
    if (top + height > m_ringHeight) {
        const RECT second{rect.left, 0, rect.right, top + height - m_ringHeight};
        m_pixels.FillRect(&second, m_bkBrush);
    }
}

void ScrollOSB::DrawIntoRing(size_t index) {
    if (!m_pixels.Pixels() || !m_pixels.MemoryDC() || m_ringHeight <= 0) return;
    CqControl* item = (*m_items)[index];
    const RECT content = ItemRect(index);
    RECT r = content;
    const int moved = RingRow(r.top) - r.top;
    OffsetRect(&r, 0, moved);
    // The item's top-left lands at r's: the origin moves its content rectangle there.
    m_pixels.DrawItem(item, POINT{r.left - content.left, r.top - content.top}, r);
    // An item crossing the ring's end is drawn twice, each time cut off by the bitmap's edge: one
    // at 280 to 330 in a ring of 300 is drawn there and again at -20 to 30.
    if (r.bottom > m_ringHeight) {
        OffsetRect(&r, 0, -m_ringHeight);
        m_pixels.DrawItem(item, POINT{r.left - content.left, r.top - content.top}, r);
    }
}

void ScrollOSB::RedrawAll() {
    if (!m_pixels.Pixels()) return;
    const RECT all{0, 0, m_ringWidth, m_ringHeight};
    m_pixels.FillRect(&all, m_bkBrush);
    for (size_t i = m_first; i < m_end; ++i) {
        if (m_ops.cacheState) m_ops.cacheState((*m_items)[i], true);
        DrawIntoRing(i);
    }
}

// Finds the first unbroken run of items inside the window, which relies on the items being in
// vertical order. With none inside it returns false and m_valid stays as it was.
bool ScrollOSB::ComputeRun() {
    const size_t count = Count();
    size_t first = 0;
    while (first < count && !Inside(ItemRect(first), m_windowTop, m_windowBottom)) ++first;
    if (first == count) return false;
    size_t end = first + 1;
    while (end < count && Inside(ItemRect(end), m_windowTop, m_windowBottom)) ++end;
    m_first = first;
    m_end = end;
    m_valid = true;
    RedrawAll();
    // Everything has just been drawn for the present window, so earlier shifts and queued items
    // are settled.
    m_pendingShift = 0;
    m_dirty.clear();
    return true;
}

void ScrollOSB::Invalidate(const RECT& rect) {
    // Items outside the window need no redraw now; they are drawn when the window reaches them.
    if (!m_valid || rect.bottom < m_windowTop || m_windowBottom < rect.top) return;
    auto meets = [&](size_t i) {
        const RECT r = ItemRect(i);
        return r.left < rect.right && rect.left < r.right && r.top < rect.bottom && rect.top < r.bottom;
    };
    size_t i = m_first;
    while (i < m_end && !meets(i)) ++i;
    if (i == m_end) return;
    // The background is wiped at once, while the items touching it wait for Flush. An index
    // already queued is not added twice.
    Fill(rect);
    for (; i < m_end && meets(i); ++i)
        if (std::find(m_dirty.begin(), m_dirty.end(), i) == m_dirty.end()) m_dirty.push_back(i);
}

void ScrollOSB::Flush() {
    if (!m_valid || m_dirty.empty()) return;
    for (size_t i : m_dirty) {
        // The list may have become shorter since the index was queued.
        if (i >= Count()) continue;
        if (m_ops.cacheState) m_ops.cacheState((*m_items)[i], true);
        DrawIntoRing(i);
    }
    m_dirty.clear();
}

void ScrollOSB::ApplyPendingShift() {
    if (m_pendingShift == 0 || !m_valid) {
        m_pendingShift = 0;
        return;
    }
    // The distance to where the window belongs. With a margin of 100, a top of -100 and m_pos at
    // 30 it is 30, giving a window from -70 to 230. It can be 0 if the view has moved back
    // meanwhile.
    const int shift = m_pos - m_marginAbove - m_windowTop;
    const int top = m_windowTop + shift, bottom = m_windowBottom + shift;
    const size_t count = Count();
    auto leave = [&](size_t i, int* low, int* high) {
        const RECT r = ItemRect(i);
        if (m_ops.cacheState) m_ops.cacheState((*m_items)[i], false);
        *low = std::min<int>(*low, r.top);
        *high = std::max<int>(*high, r.bottom);
    };
    // Starting values that leave low above high, so nothing is filled when no item leaves.
    int low = INT_MAX, high = INT_MIN;
    if (shift > 0) {
        while (m_first < m_end && !Inside(ItemRect(m_first), top, bottom)) leave(m_first++, &low, &high);
        // Must come before the new items are drawn, because they land on the ring rows just
        // vacated: in a ring of 300, content rows -100 to -70 and 200 to 230 are the same rows.
        if (low < high) Fill(RECT{0, low, m_ringWidth, high});
        while (m_end < count && Inside(ItemRect(m_end), top, bottom)) {
            if (m_ops.cacheState) m_ops.cacheState((*m_items)[m_end], true);
            DrawIntoRing(m_end);
            ++m_end;
        }
    } else if (shift < 0) {
        while (m_end > m_first && !Inside(ItemRect(m_end - 1), top, bottom)) leave(--m_end, &low, &high);
        if (low < high) Fill(RECT{0, low, m_ringWidth, high});
        while (m_first > 0 && Inside(ItemRect(m_first - 1), top, bottom)) {
            --m_first;
            if (m_ops.cacheState) m_ops.cacheState((*m_items)[m_first], true);
            DrawIntoRing(m_first);
        }
    }
    SetWindow(m_pos - m_marginAbove, m_pos + m_extentBelow);
    m_pendingShift = 0;
    // A run that emptied (a jump past every buffered item) is found anew at the next paint.
    if (m_first == m_end) m_valid = false;
}

// The content rectangle is relative to the view, and dest is where its top-left goes. The part
// really copied is reported in painted, which stays empty when there is none, so the caller can
// fill the rest.
void ScrollOSB::Paint(HDC dc, POINT dest, const RECT& content, RECT* painted) {
    if (painted) SetRectEmpty(painted);
    if (!m_pixels.EnsurePixels()) return;
    if (!m_valid && !ComputeRun()) return;
    if (m_first >= m_end) return;
    RECT c = content;
    c.top += m_pos;
    c.bottom += m_pos;
    const int top = ItemRect(m_first).top, bottom = ItemRect(m_end - 1).bottom;
    if (c.bottom > top && c.top < bottom) {
        if (c.top < top) {
            // Rows above the first buffered item are skipped in the target as well, or the items
            // would appear too high.
            dest.y += top - c.top;
            c.top = top;
        }
        if (c.bottom > bottom) c.bottom = bottom;
        c.left = std::max<LONG>(c.left, 0);
        c.right = std::min<LONG>(c.right, m_ringWidth);
        const int width = c.right - c.left, height = c.bottom - c.top;
        if (width > 0 && height > 0) {
            if (painted) *painted = RECT{dest.x, dest.y, dest.x + width, dest.y + height};
            const int ringY = RingRow(c.top);
            if (ringY + height <= m_ringHeight) {
                m_pixels.BltToDC(dc, dest.x, dest.y, width, height, c.left, ringY);
            } else {
                // The view crosses the ring's end and takes two copies: from row 280 of 300 a
                // height of 50 is 20 rows, then 30 from row 0.
                const int part = m_ringHeight - ringY;
                m_pixels.BltToDC(dc, dest.x, dest.y, width, part, c.left, ringY);
                m_pixels.BltToDC(dc, dest.x, dest.y + part, width, height - part, c.left, 0);
            }
        }
    }
    // Done after the copy, since the margins already cover the present view; the items drawn here
    // are for the next scroll.
    ApplyPendingShift();
}
