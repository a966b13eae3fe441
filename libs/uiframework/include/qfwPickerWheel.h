// qorFrame's picker wheel: the spinning value column of the wheel date and time pickers. Three rows
// show at once, the middle one selected; the finger drags the rows, a flick coasts under the
// kinetic-scroll engine, and at rest the wheel lines a row up and tells its owner. Rows are drawn
// from a ring-buffered picture three view heights tall, so a drag paints only rows that come into
// view. Made only by the pickers; declared here for them and for the tests.
#pragma once

#include <vector>

#include "qfwControls.h"
#include "qfwScene.h"

class CqPickerWheel;
class IQorScroll;

// One row: a label drawn in the wheel's font into the ring picture.
class QFW_API CqPickerWheelItem : public CqStatic {
public:
    CqPickerWheelItem(CqPickerWheel* wheel, IqHostListener* host, IqControlNotifyListener* notify);
    QFW_NO_COPY(CqPickerWheelItem);

    LRESULT OnDraw(HDC dc, POINT origin, const RECT* rect) override;
    ~CqPickerWheelItem() override;
    // In scene coordinates: moved by the wheel's inner corner and its scroll position.
    RECT GetPos() const override;
    void InvalidateScene(const RECT* rect) override;
    void UpdateScene() override;
    virtual int Create(LPCWSTR text, DWORD style, const RECT& rect, HWND parent, int id);
    // The ring picture paints the row (true) or lets it go (false).
    virtual void OnCache(bool) {}
    // The row's place in the wheel's content (row k at k x row height).
    RECT ContentRect() const { return CqStatic::GetPos(); }

private:
    CqPickerWheel* m_wheel;
};

// The ring of rendered rows: a 16-bit DIB section in a memory DC, three view heights tall.
class QFW_API CqWheelCache {
public:
    explicit CqWheelCache(const std::vector<CqPickerWheelItem*>* rows);
    ~CqWheelCache();
    QFW_NO_COPY(CqWheelCache);

    bool Init(HDC dc, int width, int viewHeight);
    void SetSize(int width, int viewHeight);
    void SetBkColor(COLORREF colour);
    void SetBlitMode(int mode) { m_blitMode = mode; }
    void SetPosition(int y);
    void Invalidate() { m_valid = false; }
    void Scroll(int d);
    void Draw(HDC dc, POINT at);
    void InvalidateRow(const CqPickerWheelItem* row);
    // Repaints the rows invalidated since; true when there were any.
    bool RedrawDirtyRows();

    int Position() const { return m_pos; }
    bool IsValid() const { return m_valid; }
    int RingHeight() const { return m_bufferHeight; }
    int RangeBegin() const { return m_rangeBegin; }
    int RangeEnd() const { return m_rangeEnd; }
    HDC MemoryDC() const { return m_memDC; }
    // Rows painted into the ring since the last call (what a drag step cost).
    int TakeRenderCount();

private:
    void Release();
    bool Allocate(HDC dc, int width, int viewHeight);
    void FindRange();
    void FillBand(int top, int bottom);
    void RenderRow(CqPickerWheelItem* row);
    void RenderAll();
    void ApplyPending();
    bool Inside(const CqPickerWheelItem* row, int top, int bottom) const;

    const std::vector<CqPickerWheelItem*>* m_rows;
    HDC m_memDC = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_oldBitmap = nullptr;
    int m_blitMode = 0;
    COLORREF m_bkColor = 0xC8C8C8;
    HBRUSH m_bkBrush = nullptr;
    int m_viewWidth = 0, m_viewHeight = 0;
    int m_marginAbove = 0, m_marginBelow = 0;
    int m_bufferWidth = 0, m_bufferHeight = 0;
    int m_pos = 0;
    int m_bufferTop = 0, m_bufferBottom = 0;
    int m_pending = 0;
    int m_rangeBegin = 0, m_rangeEnd = 0;
    bool m_valid = false;
    std::vector<CqPickerWheelItem*> m_dirty;
    int m_renders = 0;
};

struct CqPickerWheelData;

class QFW_API CqPickerWheel : public CqControl {
public:
    using ChangedProc = int (*)(CqScene* owner);
    CqPickerWheel(CqScene* scene, IqControlNotifyListener* notify, ChangedProc onChanged);
    ~CqPickerWheel() override;
    QFW_NO_COPY(CqPickerWheel);

    LRESULT OnLButtonDown(POINT point) override;
    LRESULT OnLButtonUp(POINT point) override;
    LRESULT OnMouseMove(POINT point) override;
    LRESULT OnQorGesture(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnChar(UINT, UINT, UINT) override { return E_FAIL; }
    LRESULT OnDraw(HDC dc, POINT origin, const RECT* clip) override;
    BOOL Create(DWORD style, const RECT& rect, HWND parent, int id) override;
    void SetPos(const RECT& rect, bool update, bool moveChildren) override;
    bool IsScrollable() override { return true; }
    HFONT GetFont() override;
    void SetFont(HFONT font, bool update) override;
    void SetMargin(UINT left, UINT top, UINT right, UINT bottom, bool update) override;

    void SetRange(int min, int max);
    void SetItems(const wchar_t* const* texts, int count);
    // The value shown before, or 0 (nothing moves) for a value outside the range.
    int SetValue(int value);
    int GetValue() const;
    int GetValueCount() const;
    bool IsScrolling() const;

    int GetRowHeight() const;
    int GetScrollPosition() const;
    CqWheelCache* GetCache() const { return m_cache; }
    const std::vector<CqPickerWheelItem*>& GetRows() const;
    COLORREF GetBgColour() const;

    // Drag, coast and snap; the scroll engine's events lead here.
    void ProcessMousePan(int dy);
    void ProcessMousePanEnd(int dy);
    void ProcessMouseFlick();
    void SnapToItem();
    // Paints the wheel at once through the scene's off-screen buffer.
    void PaintToHostOSB();

private:
    friend int WheelScrollEvent(int event, int direction, int a, int b, DWORD_PTR user);
    friend void CALLBACK WheelFlickTimer(HWND window, UINT message, UINT_PTR id, DWORD time);
    int AddItem(const wchar_t* text);
    void ClearRows();
    void AdjustHeight();
    void LayoutRows();
    void ConfigureScroll();
    int ContentSize() const;
    RECT InnerRect(const RECT& rect) const;
    void DrawImmediate(HDC dc, POINT origin);

    IQorScroll* m_scroll = nullptr;
    CqWheelCache* m_cache = nullptr;
    CqPickerWheelData* m_data;
};
