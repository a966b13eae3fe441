// ScrollOSB: the scrolling item buffer of the list controls. The items are drawn once into a ring of
// three view heights of 16-bit pixels (one view above the visible part, one below it); content row y
// lives in ring row y mod the ring's height, so a scroll step copies rows out and never moves
// pixels. Only items that come into the buffered window are drawn; the rows of items that leave it
// are cleared.
#pragma once

#include <vector>

#include "qfwOSB.h"

class QFW_API ScrollOSB {
public:
    using Items = std::vector<CqControl*>;
    // How the buffer reads its owner's items: the rectangle in content coordinates (x from the
    // list's left edge, y from the top of the whole content) and the hook told when an item enters
    // (true, just before it is drawn) or leaves (false) the buffered run.
    struct ItemOps {
        RECT (*contentRect)(const CqControl* item);
        void (*cacheState)(CqControl* item, bool buffered);
    };

    ScrollOSB(const Items* items, ItemOps ops);
    ~ScrollOSB();
    QFW_NO_COPY(ScrollOSB);

    bool Create(HDC dc, int width, int height);
    bool SetViewSize(int width, int height);
    void SetScrollPos(int y);
    void ScrollBy(int delta);
    void SetBackColour(COLORREF colour);
    // rect in content coordinates.
    void Invalidate(const RECT& rect);
    void Flush();
    // content: left and right in content columns, top and bottom relative to the view's top.
    // painted, when given, receives the part of the DC the copy covered (empty when none).
    void Paint(HDC dc, POINT dest, const RECT& content, RECT* painted = nullptr);
    void Fill(const RECT& rect);
    void Release();
    // The owner's item sequence changed: the next paint computes the run and draws it anew.
    void MarkInvalid();
    // Gives back the ring's pixels (a hidden list); they come again at the next paint.
    void ReleasePixels();

    int GetScrollPos() const { return m_pos; }
    int GetViewWidth() const { return m_viewWidth; }
    int GetViewHeight() const { return m_viewHeight; }
    int GetRingHeight() const { return m_ringHeight; }
    int GetMarginAbove() const { return m_marginAbove; }
    int GetExtentBelow() const { return m_extentBelow; }
    int GetWindowTop() const { return m_windowTop; }
    int GetWindowBottom() const { return m_windowBottom; }
    int GetPendingShift() const { return m_pendingShift; }
    bool IsValid() const { return m_valid; }
    // The cached run: [first, end) of the owner's sequence.
    size_t GetFirstCached() const { return m_first; }
    size_t GetEndCached() const { return m_end; }
    COLORREF GetBackColour() const { return m_bkColor; }
    OSBMgr& Pixels() { return m_pixels; }

private:
    RECT ItemRect(size_t index) const;
    bool Inside(const RECT& r, int top, int bottom) const { return r.top >= top && r.bottom <= bottom; }
    int RingRow(int y) const;
    void SetWindow(int top, int bottom);
    // A ring of three view heights, the window one view above and two below position 0.
    void NewRing(int width, int height);
    bool ComputeRun();
    void RedrawAll();
    void DrawIntoRing(size_t index);
    void ApplyPendingShift();
    size_t Count() const { return m_items ? m_items->size() : 0; }

    const Items* m_items;
    ItemOps m_ops;
    OSBMgr m_pixels;
    COLORREF m_bkColor = 0;
    HBRUSH m_bkBrush = nullptr;
    int m_viewWidth = 0, m_viewHeight = 0;
    int m_marginAbove = 0, m_extentBelow = 0;
    int m_ringWidth = 0, m_ringHeight = 0;
    int m_pos = 0;
    int m_windowTop = 0, m_windowBottom = 0;
    int m_pendingShift = 0;
    size_t m_first = 0, m_end = 0;
    bool m_valid = false;
    std::vector<size_t> m_dirty;
};
