// The list-tab bases: the settings and internet tabs are a data object (WidgetData, holding the
// WidgetItem list) and a view (WidgetView through ListView) that draws and takes input; the
// tab's widget forwards its operations to the view. The concrete classes are the tabs' own; the
// slot orders below are binding for them.
#pragma once

#include <windows.h>

#include "base/cstr.h"
#include "base/layout_records.h"
#include "base/list.h"

// One list entry. The data object that made it deletes its bitmaps (WidgetData::ClearData); the
// item's destructor frees the strings only.
struct WidgetItem {
    enum Bitmap : int {
        kIcon,
        kIconMask,
        kBitmap2,
        kBitmap3,
        kDisabledIcon,
        kBitmap5,
        kPressedIcon,
        kBitmaps
    };
    enum Rect : int { kItemRect, kTitleRect, kLineRect, kIconRect, kRect4, kRect5, kRects };

    WidgetItem() = default;
    virtual ~WidgetItem() = default;
    WidgetItem(const WidgetItem&) = delete;
    WidgetItem& operator=(const WidgetItem&) = delete;

    CStr texts[4];  // title, second, third and fourth line
    HBITMAP bitmaps[kBitmaps] = {};
    int iconWidth = 0;
    int iconHeight = 0;
    RECT rects[kRects] = {};  // the item's whole area first, then its parts inside it
    int commandId = 0;
    bool visible = true;
};

class WidgetData {
public:
    WidgetData() = default;
    virtual ~WidgetData();  // 0: ClearData
    WidgetData(const WidgetData&) = delete;
    WidgetData& operator=(const WidgetData&) = delete;

    virtual bool Initialize();                                   // 1: true
    virtual void ClearData();                                    // 2
    virtual bool GetAllWidgetData() = 0;                         // 3
    virtual bool SetProperty(int id, const wchar_t* value) = 0;  // 4
    virtual int GetDataCount() = 0;                              // 5

    // Takes ownership of a non-null item.
    bool AddItem(WidgetItem* item);
    int GetItemCount() const { return items_.GetCount(); }
    WidgetItem* GetItem(int index) const;
    // The item's command id, or the data's default command for an index outside the items.
    int* GetItemCommand(int index);
    // Takes the item out of the list without deleting it.
    void RemoveItem(int index);

    // Fields the views and the tabs' data classes share.
    RECT m_rcArea = {};
    RECT m_rcTitle = {};
    RECT m_rcMissing = {};  // answered for the rectangles of an item that does not exist
    int m_nWidth = 0;
    bool m_bReady = false;
    CStr m_strText;
    int m_nNumOfItem = 0;
    int m_nItemHeight = 0;
    POINT m_ptIconPos = {};
    POINT m_ptTitlePos = {};
    POINT m_ptDescPos = {};
    HBITMAP m_hBmpFocusedBar = nullptr;
    HBITMAP m_hBmpFocusedBarPress = nullptr;
    HBITMAP m_hBmpSeparatorLine = nullptr;
    HBITMAP m_hBmpSeparatorLineMask = nullptr;
    HBITMAP m_hBmpIcon = nullptr;
    HBITMAP m_hBmpIconMask = nullptr;
    int m_nDefaultCommand = 0;

protected:
    List<WidgetItem*> items_;
};

class WidgetView {
public:
    virtual ~WidgetView() = default;                                   // 0
    virtual HRESULT Initialize(int width);                             // 1
    virtual void Render(HDC dc, const CPosRect* area);                 // 2
    virtual void Render(HDC dc);                                       // 3
    virtual void OnActivate();                                         // 4
    virtual void OnDeactivate();                                       // 5
    virtual void OnDefaultFocus();                                     // 6
    virtual void Resize(const CPosRect* area, const CPosRect* title);  // 7
    virtual void Resize(int width);                                    // 8
    virtual bool OnLButtonDown(int x, int y);                          // 9
    virtual void OnLButtonUp(int x, int y, int gesture);               // 10: nothing
    virtual void OnLButtonUp(int x, int y);                            // 11
    virtual LRESULT OnWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                              bool* handled);                // 12
    virtual void OnMouseMove(int x, int y);                  // 13
    virtual void SetScrollPosition(int position);            // 14
    virtual void OnKeyDown(int virtualKey, LPARAM keyData);  // 15
    virtual void OnKeyUp(int virtualKey, LPARAM keyData);    // 16
    virtual void OnCommand(int commandId);                   // 17
    virtual bool QueryScrollInfo(SCROLLINFO* info);          // 18
    virtual void Deinitialize();                             // 19
    virtual void ScrollItems(int dy) = 0;                    // 20
    virtual void SetParam(int parameter);                    // 21: kept for the view
    virtual int HitTest(POINT point) = 0;                    // 22

    int GetParam() const { return parameter_; }

protected:
    WidgetView() = default;
    int parameter_ = 0;
};

class ListView : public WidgetView {
public:
    ListView();
    ~ListView() override = default;

    void OnKeyDown(int virtualKey, LPARAM keyData) override;  // 15
    void ScrollItems(int dy) override;                        // 20
    int HitTest(POINT point) override;                        // 22
    virtual void CalcAllRectFromProperty(int width);          // 23: nothing
    virtual void AnimateScroll(int distance, int step);       // 24
    virtual void LayoutItems(int y);                          // 25
    virtual bool RunItemCommand(int commandId);               // 26: true
    virtual void Refresh();                                   // 27
    virtual void ClearSelection();                            // 28

    // No selected or pressed item; the scroll state cleared.
    void Reset();

    // Drawing into a 16-bit DIB section described by `destination`, cut vertically to the clip.
    static void DrawMaskBmp(const BITMAP* destination, const RECT* clip, HBITMAP source, HBITMAP mask,
                            const RECT* rect);
    static void DrawBmp(const BITMAP* destination, const RECT* clip, HBITMAP source, const RECT* rect,
                        const WidgetItem* item);
    static int DrawString(HDC dc, RECT* rect, UINT format, const wchar_t* text, int length,
                          int backgroundMode, COLORREF colour);
    static bool DrawStringAt(HDC dc, int x, int y, const RECT* clip, const wchar_t* text, int length,
                             UINT alignment, COLORREF colour);
    static void GetTitleRect(CPosRect* rect);

protected:
    // The data of the current kind (WidgetManager), or null.
    static class WidgetData* Data();

    int m_nSelected = -1;
    int m_nPressed = -1;
    HWND m_hMenuBar = nullptr;
    POINT m_ptLastPen = {};
    int m_nLastScrollStep = 0;
    bool m_bPenDown = false;
    HFONT m_hTitleFont = nullptr;
    HFONT m_hLineFont = nullptr;
    int m_nTapCandidate = -1;
    int m_nScrollOffset = 0;
    int m_nScrollMin = 0;
    int m_nScrollMax = 0;
};

// Invalidates the whole frame window with erase and updates it at once.
void RepaintFrameWindow();
