// CqWheelCache: the picker wheel's ring of rendered rows. A content y lands on ring row y mod H;
// the ring holds the rows wholly inside [bufferTop, bufferBottom], a window that follows the scroll
// position, so a drag paints only the rows that enter it.
#include <algorithm>

#include "qfwDraw.h"
#include "qfwPickerWheel.h"

namespace {
// Serves a wheel's drawing from a memory bitmap used as a ring. Scroll merely moves the position
// and notes that the window should follow; Draw copies the visible part first and only then lets
// ApplyPending render the rows that come into the window. Changes of size, position or a long jump
// mark the ring invalid, and the next Draw finds and renders its rows again. InvalidateRow blanks
// and lists rows, which RedrawDirtyRows paints later. Rows are found by content coordinates and
// must be in ascending order.
int FloorMod(int y, int h) {
    const int r = y % h;
    return r < 0 ? r + h : r;
}
}  // namespace

// The vector is only pointed to, so it must outlive the cache.
CqWheelCache::CqWheelCache(const std::vector<CqPickerWheelItem*>* rows) : m_rows(rows) {}

CqWheelCache::~CqWheelCache() {
    Release();
}

void CqWheelCache::Release() {
    if (m_memDC) {
        // The bitmap has to leave the DC before it can be deleted. Handles are cleared afterwards,
        // so a repeated Release does nothing.
        if (m_oldBitmap) SelectObject(m_memDC, m_oldBitmap);
        DeleteDC(m_memDC);
    }
    if (m_bitmap) DeleteObject(m_bitmap);
    if (m_bkBrush) DeleteObject(m_bkBrush);
    m_memDC = nullptr;
    m_bitmap = nullptr;
    m_oldBitmap = nullptr;
    m_bkBrush = nullptr;
    m_dirty.clear();
}

// Makes the ring three views high, one above and one below the visible one: v = 100 at position 0
// gives the window -100 to 200. On failure, whatever was created stays in the members and goes
// with the next Release.
bool CqWheelCache::Allocate(HDC dc, int width, int v) {
    Release();
    m_viewWidth = m_bufferWidth = width;
    m_viewHeight = v;
    m_marginAbove = v;
    m_marginBelow = 2 * v;
    m_bufferHeight = 3 * v;
    m_pos = 0;
    m_bufferTop = -v;
    m_bufferBottom = 2 * v;
    m_pending = 0;
    m_valid = false;
    if (!dc || width <= 0 || v <= 0) return false;
    m_memDC = CreateCompatibleDC(dc);
    m_bitmap = CreateDIB16(dc, width, 3 * v, nullptr, TRUE, 16);
    if (m_memDC && m_bitmap) m_oldBitmap = SelectObject(m_memDC, m_bitmap);
    m_bkBrush = CreateSolidBrush(m_bkColor);
    return m_memDC && m_bitmap && m_bkBrush;
}

bool CqWheelCache::Init(HDC dc, int width, int viewHeight) {
    if (!dc) return false;
    return Allocate(dc, width, viewHeight);
}

void CqWheelCache::SetSize(int width, int v) {
    // A bitmap that is large enough is kept and its spare height shared out: 300 rows with a view
    // of 200 leave 50 above and 50 below. The content must still be rendered again.
    if (m_bitmap && m_bufferWidth >= width && m_bufferHeight >= v) {
        if (width == m_viewWidth && v == m_viewHeight) return;
        m_viewWidth = width;
        m_viewHeight = v;
        m_marginAbove = (m_bufferHeight - v) / 2;
        m_marginBelow = v + m_marginAbove;
        m_bufferTop = m_pos - m_marginAbove;
        m_bufferBottom = m_pos + v + m_marginAbove;
        m_pending = 0;
        m_valid = false;
        return;
    }
    HDC screen = GetDC(nullptr);
    Allocate(m_memDC ? m_memDC : screen, width, v);
    ReleaseDC(nullptr, screen);
}

void CqWheelCache::SetBkColor(COLORREF colour) {
    if (colour == m_bkColor && m_bkBrush) return;
    m_bkColor = colour;
    if (m_bkBrush) DeleteObject(m_bkBrush);
    m_bkBrush = CreateSolidBrush(colour);
    // The old colour lies behind every row, so the ring is repainted whole. An invalid ring needs
    // nothing here, as Draw will fill it.
    if (m_valid) RenderAll();
}

void CqWheelCache::SetPosition(int y) {
    m_pos = y;
    m_bufferTop = y - m_marginAbove;
    m_bufferBottom = y + m_marginBelow;
    m_pending = 0;
    m_dirty.clear();
    m_valid = false;
}

// A row counts only when it fits completely; one cut by the window's edge is left out.
bool CqWheelCache::Inside(const CqPickerWheelItem* row, int top, int bottom) const {
    const RECT r = row->ContentRect();
    return r.top >= top && r.bottom <= bottom;
}

// Finds the first unbroken run of rows inside the window. If none fits, the range is empty and the
// cache stays invalid, so the next Draw tries again.
void CqWheelCache::FindRange() {
    const auto& rows = *m_rows;
    m_rangeBegin = m_rangeEnd = 0;
    size_t i = 0;
    while (i < rows.size() && !Inside(rows[i], m_bufferTop, m_bufferBottom)) ++i;
    if (i == rows.size()) return;
    m_rangeBegin = static_cast<int>(i);
    while (i < rows.size() && Inside(rows[i], m_bufferTop, m_bufferBottom)) ++i;
    m_rangeEnd = static_cast<int>(i);
    m_valid = true;
}

void CqWheelCache::FillBand(int top, int bottom) {
    const int h = m_bufferHeight;
    if (!m_memDC || h <= 0 || bottom <= top) return;
    // The height is capped at the ring's size, so a long band clears each ring row once. With h =
    // 300, a band from -20 to 30 starts at 280 and is filled as 280 to 300 and 0 to 30.
    const int t = FloorMod(top, h), height = std::min(bottom - top, h);
    RECT first{0, t, m_bufferWidth, std::min(t + height, h)};
    FillRect(m_memDC, &first, m_bkBrush);
    if (t + height > h) {
        RECT second{0, 0, m_bufferWidth, t + height - h};
        FillRect(m_memDC, &second, m_bkBrush);
    }
}

void CqWheelCache::RenderRow(CqPickerWheelItem* row) {
    const int h = m_bufferHeight;
    if (!m_memDC || h <= 0) return;
    RECT r = row->ContentRect();
    // Distance from content to ring coordinates: a top of -70 with h = 300 belongs at 230, so the
    // shift is 300.
    const int shift = -(r.top - FloorMod(r.top, h));
    OffsetRect(&r, 0, shift);
    row->OnDraw(m_memDC, POINT{0, shift}, &r);
    if (r.bottom > h) {  // across the ring's end: its lower part goes to the ring's start
        OffsetRect(&r, 0, -h);
        row->OnDraw(m_memDC, POINT{0, shift - h}, &r);
    }
    ++m_renders;
}

void CqWheelCache::RenderAll() {
    if (!m_memDC) return;
    RECT all{0, 0, m_bufferWidth, m_bufferHeight};
    FillRect(m_memDC, &all, m_bkBrush);
    for (int i = m_rangeBegin; i < m_rangeEnd; ++i) {
        (*m_rows)[i]->OnCache(true);
        RenderRow((*m_rows)[i]);
    }
}

void CqWheelCache::Scroll(int d) {
    if (d == 0 || !m_valid) return;
    const int count = static_cast<int>(m_rows->size());
    const bool holdsAll = m_rangeBegin == 0 && m_rangeEnd == count;
    // The rows in the direction of travel are all held already, so the window can stay where it
    // is.
    if (holdsAll || (d > 0 && m_rangeEnd == count) || (d < 0 && m_rangeBegin == 0)) {
        m_pos += d;
    } else if ((d > 0 && d >= m_marginBelow - m_viewHeight) || (d < 0 && -d >= m_marginAbove)) {
        SetPosition(m_pos + d);  // a jump of a view height or more: all anew at the next draw
    } else if ((d > 0 && m_pos - m_bufferTop < m_marginAbove) ||
               (d < 0 && m_bufferBottom - m_pos < m_marginBelow)) {
        // The window is still ahead on this side after an earlier move that left it in place, so
        // the position may catch up first.
        m_pos += d;
    } else {
        // ApplyPending only tests this for zero; the distance itself is worked out from m_pos and
        // m_bufferTop.
        m_pending = d;
        m_pos += d;
    }
}

void CqWheelCache::ApplyPending() {
    if (m_pending == 0) return;
    const auto& rows = *m_rows;
    const int count = static_cast<int>(rows.size());
    // How far the window lags behind its place around m_pos. With margin 100, window top -100 and
    // position 30 this is 30 - 100 + 100 = 30.
    const int p = m_pos - m_marginAbove - m_bufferTop;
    const int top = m_bufferTop + p, bottom = m_bufferBottom + p;
    int leftTop = 0, leftBottom = 0;
    auto leave = [&](int i) {
        rows[i]->OnCache(false);
        const RECT r = rows[i]->ContentRect();
        // Equal ends mean that no row has left yet; FillBand ignores such an empty band.
        if (leftTop == leftBottom) {
            leftTop = r.top;
            leftBottom = r.bottom;
        } else {
            leftTop = std::min<int>(leftTop, r.top);
            leftBottom = std::max<int>(leftBottom, r.bottom);
        }
    };
    auto join = [&](int i) {
        rows[i]->OnCache(true);
        RenderRow(rows[i]);
    };
    if (p > 0) {
        while (m_rangeBegin < m_rangeEnd && !Inside(rows[m_rangeBegin], top, bottom)) leave(m_rangeBegin++);
        // Clearing must come before the new rows: with h = 300, content from -100 to -70 leaves
        // ring rows 200 to 230, exactly where content from 200 to 230 then enters.
        FillBand(leftTop, leftBottom);
        while (m_rangeEnd < count && Inside(rows[m_rangeEnd], top, bottom)) join(m_rangeEnd++);
    } else if (p < 0) {
        while (m_rangeEnd > m_rangeBegin && !Inside(rows[m_rangeEnd - 1], top, bottom)) leave(--m_rangeEnd);
        FillBand(leftTop, leftBottom);
        while (m_rangeBegin > 0 && Inside(rows[m_rangeBegin - 1], top, bottom)) join(--m_rangeBegin);
    }
    m_bufferTop = m_pos - m_marginAbove;
    m_bufferBottom = m_pos + m_marginBelow;
    m_pending = 0;
}

void CqWheelCache::Draw(HDC dc, POINT at) {
    if (!m_memDC || !m_bitmap) return;
    if (!m_valid) {
        FindRange();
        if (m_valid) {
            RenderAll();
            m_pending = 0;
            m_dirty.clear();
        }
    }
    const auto& rows = *m_rows;
    if (rows.empty() || m_rangeBegin >= m_rangeEnd) return;
    const int h = m_bufferHeight;
    // Limited to the view and to the rows actually held, so blank or outdated ring rows beyond
    // them are not copied.
    int spanTop = std::max<int>(m_pos, rows[m_rangeBegin]->ContentRect().top);
    const int spanBottom = std::min<int>(m_pos + m_viewHeight, rows[m_rangeEnd - 1]->ContentRect().bottom);
    if (spanBottom > spanTop) {
        const int y = at.y + (spanTop - m_pos);
        const int s = FloorMod(spanTop, h), height = spanBottom - spanTop;
        auto copy = [&](int targetY, int sourceY, int rows_) {
            // In this mode pixels of the background colour are skipped and what lies beneath shows
            // through.
            if (m_blitMode == 1)
                TransparentImage(dc, at.x, targetY, m_viewWidth, rows_, m_memDC, 0, sourceY, m_viewWidth,
                                 rows_, m_bkColor);
            else
                BitBlt(dc, at.x, targetY, m_viewWidth, rows_, m_memDC, 0, sourceY, SRCCOPY);
        };
        if (s + height <= h) {
            copy(y, s, height);
        } else {
            // The span crosses the ring's end: with h = 300, s = 250 and height 100, 50 lines come
            // from 250 and the other 50 from 0.
            copy(y, s, h - s);
            copy(y + h - s, 0, height - (h - s));
        }
    }
    // Runs after the copy, because its clearing reuses ring rows and the view just shown was still
    // within the old window.
    ApplyPending();
}

void CqWheelCache::InvalidateRow(const CqPickerWheelItem* row) {
    if (!m_valid || !row) return;
    const RECT r = row->ContentRect();
    if (r.bottom <= m_bufferTop || r.top >= m_bufferBottom) return;
    bool cleared = false;
    for (int i = m_rangeBegin; i < m_rangeEnd; ++i) {
        CqPickerWheelItem* rendered = (*m_rows)[i];
        const RECT c = rendered->ContentRect();
        if (c.bottom <= r.top || c.top >= r.bottom) continue;
        // The band is cleared once, and each held row that touches it is listed, since a neighbour
        // reaching into it loses pixels too. Until RedrawDirtyRows runs the band stays blank.
        if (!cleared) FillBand(r.top, r.bottom);
        cleared = true;
        if (std::find(m_dirty.begin(), m_dirty.end(), rendered) == m_dirty.end()) m_dirty.push_back(rendered);
    }
}

// True tells the caller that the ring has changed; nothing is copied to the screen here.
bool CqWheelCache::RedrawDirtyRows() {
    if (m_dirty.empty()) return false;
    for (CqPickerWheelItem* row : m_dirty) {
        row->OnCache(true);
        RenderRow(row);
    }
    m_dirty.clear();
    return true;
}

// Reading resets the count. A row split across the ring's end counts once.
int CqWheelCache::TakeRenderCount() {
    const int n = m_renders;
    m_renders = 0;
    return n;
}
