// qorFrame's lists: the list box CqListBox (text items of equal height that scroll with the finger,
// with arrow buttons or a thin indicator), its items CqListItem, the combo box CqCombo (a button
// with a drop-down list box), and the list view CqListView of program-made items.
#pragma once

#include <vector>

#include "qfwControls.h"

class IQorScroll;
class ScrollOSB;
class CqListBox;

// ---------------------------------------------------------------------------------------------
// One row of a list box: a button whose rectangle is kept in content coordinates and drawn only
// through the list's item buffer. GetPos answers scene coordinates, through the owning list.
class QFW_API CqListItem : public CqButton {
public:
    CqListItem(IqHostListener* host, IqControlNotifyListener* notify, CqListBox* owner);
    ~CqListItem() override;
    QFW_NO_COPY(CqListItem);

    LRESULT OnDraw(HDC dc, POINT origin, const RECT* clip) override;
    RECT GetPos() const override;
    void InvalidateScene(const RECT* rect) override;
    void UpdateScene() override;
    // The item buffer's hook: nothing to do for a list box's rows.
    virtual void OnCacheStateChanged(bool) {}
    // The rectangle in the list's content.
    RECT GetLocPos() const { return CqControl::GetPos(); }

private:
    CqListBox* m_owner;
};

// ---------------------------------------------------------------------------------------------
struct CqListBoxData;

class QFW_API CqListBox : public CqControl {
public:
    CqListBox(IqHostListener* host, IqControlNotifyListener* notify);
    ~CqListBox() override;
    QFW_NO_COPY(CqListBox);

    LRESULT OnLButtonDown(POINT point) override;
    LRESULT OnLButtonUp(POINT point) override;
    LRESULT OnMouseMove(POINT point) override;
    LRESULT OnQorGesture(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    LRESULT OnKeyUp(UINT key, UINT repeat, UINT flags) override;
    LRESULT OnChar(UINT, UINT, UINT) override { return E_FAIL; }
    LRESULT OnDraw(HDC dc, POINT origin, const RECT* clip) override;
    BOOL Create(DWORD style, const RECT& rect, HWND parent, int id) override;
    void SetPos(const RECT& rect, bool update, bool moveChildren) override;
    bool IsFocusable() override { return false; }
    bool IsScrollable() override { return true; }
    LPCWSTR GetText() const override { return nullptr; }
    long SetText(LPCWSTR, bool) override { return 0; }
    bool GetTextPos(RECT* rect) override;
    void SetTextPos(const RECT& rect, bool update) override;
    void SetMargin(UINT left, UINT top, UINT right, UINT bottom, bool update) override;

    int AddItem(LPCWSTR text);
    int InsertItem(int index, LPCWSTR text);
    int DeleteItem(int index);
    void ResetContent();
    int FindItem(int start, LPCWSTR text) const;
    int GetCount() const;
    CqListItem* GetItem(int index) const;
    int GetCurSel() const;
    int SetCurSel(int index);
    int GetTopIndex() const;
    int GetItemOfPage() const;
    int GetItemHeight(int index = 0) const;
    void SetTopIndex(int index, bool paint);
    void SetItemOfPage(int count);
    void SetItemHeight(int height);
    void SetItemWidth(UINT left, UINT right);
    long SetListItemBmp(IqBitmap* image, bool owned);
    long SetListItemIcon(int index, const RECT& rect, IqBitmap* image, bool owned);
    long SetArrowUpBmp(IqBitmap* image, bool owned);
    long SetArrowDownBmp(IqBitmap* image, bool owned);

    // The scroll engine's events; public so that a host can drive them.
    void ProcessMouseDown(POINT point);
    void ProcessMouseUp(POINT point);
    void ProcessMousePan(POINT step);
    void ProcessMousePanEnd(POINT point);
    void ProcessMouseFlick();

    // For the items and for tests.
    ScrollOSB* GetOSB() const;
    CqButton* GetArrow(bool up) const;
    bool IsIndicatorMode() const;
    int GetArrowHeight() const;
    int GetScrollPos() const;
    IqBitmap* GetDividerBmp() const;
    // Where the items' content starts in the scene: (list left + left margin, top + top margin, +
    // the arrow when the up arrow shows).
    POINT ContentOrigin() const;
    void InvalidateOSB(const RECT& contentRect);
    void UpdateOSB();
    void PaintToHostOSB();

private:
    friend int ListBoxScrollEventProc(int event, int direction, int a, int b, DWORD_PTR user);
    CqListItem* CreateListItem(int index, LPCWSTR text);
    CqButton* CreateArrowButton(bool up, const RECT& rect);
    void ShowArrow(bool show);
    void AdjustArrowState(bool update);
    void AdjustListRect();
    int GetContentSize() const;
    int ViewHeight() const;
    void ConfigureScroll();
    void UpdateViewSize();
    void ReleasePressAndKey();
    void ReportChoice(int index);
    void MoveKeyItem(int index);
    bool UpArrowShown() const;
    bool LoadPicture(int gaugeId, LPCWSTR file, int blocks, DWORD flags, IqBitmap** image);
    long SetArrowBmp(CqButton* arrow, IqBitmap** kept, bool* keptOwned, IqBitmap* image, bool owned);
    CqListBoxData* m_list;
};

// ---------------------------------------------------------------------------------------------
struct CqComboData;

class QFW_API CqCombo : public CqButton {
public:
    CqCombo(IqHostListener* host, IqControlNotifyListener* notify);
    ~CqCombo() override;
    QFW_NO_COPY(CqCombo);

    LRESULT OnDestroy() override { return 0; }
    LRESULT OnLButtonDblClk(POINT) override { return 0; }
    LRESULT OnLButtonDown(POINT point) override;
    LRESULT OnLButtonUp(POINT point) override;
    LRESULT OnMouseMove(POINT point) override;
    LRESULT OnQorGesture(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    LRESULT OnKeyUp(UINT key, UINT repeat, UINT flags) override;
    LRESULT OnChar(UINT, UINT, UINT) override { return E_FAIL; }
    LRESULT OnSetFocus() override;
    LRESULT OnKillFocus() override;
    bool OnHitTest(POINT point) override;
    LRESULT OnDraw(HDC dc, POINT origin, const RECT* clip) override;
    RECT GetPos() const override;
    void SetStyle(DWORD style) override;
    void SetExStyle(DWORD exStyle) override;
    void SetPos(const RECT& rect, bool update, bool moveChildren) override;
    bool IsFocusable() override { return true; }
    bool IsScrollable() override;
    void SetTextPos(const RECT& rect, bool update) override;
    void SetTextColor(COLORREF color, int index, bool update) override;
    void ResetTextColor(bool update) override;
    void SetMargin(UINT left, UINT top, UINT right, UINT bottom, bool update) override;
    using CqButton::Create;
    BOOL Create(LPCWSTR text, DWORD style, const RECT& rect, HWND parent, int id) override;

    void ShowDropDown(bool show, bool update);
    bool IsDroppedDown() const;
    int AddItem(LPCWSTR text);
    int InsertItem(int index, LPCWSTR text);
    int DeleteItem(int index);
    void ResetContent();
    int SetCurSel(int index);
    int GetCurSel() const;
    int GetCount() const;
    int FindItem(int start, LPCWSTR text) const;
    int GetItemHeight(int index = 0) const;
    void SetItemHeight(int height);
    void SetItemOfPage(int count);
    void SetTopIndex(int index);
    long SetListBoxBmp(IqBitmap* image, bool owned);
    long SetListItemBmp(IqBitmap* image, bool owned);
    long SetListItemIcon(int index, const RECT& rect, IqBitmap* image, bool owned);
    long SetArrowUpBmp(IqBitmap* image, bool owned);
    long SetArrowDownBmp(IqBitmap* image, bool owned);
    CqListBox* GetListBox() const;

private:
    // The text of item index, or "" for an index outside the list.
    LPCWSTR ItemText(int index) const;
    CqComboData* m_combo;
};

// ---------------------------------------------------------------------------------------------
// An item of a list view: the program derives its own. Its rectangle is in the list's content
// coordinates (x from the list's left edge, y from the top of the whole content).
class QFW_API CqListViewItem : public CqControl {
public:
    CqListViewItem(IqHostListener* host, IqControlNotifyListener* notify) : CqControl(host, notify) {}
    QFW_NO_COPY(CqListViewItem);
    // True just before the item is drawn into the list's buffer, false when it leaves the buffered
    // run; the result is not used.
    virtual bool OnCacheStateChanged(bool buffered) = 0;
    RECT GetLocPos() const { return GetPos(); }
};

class CqListViewImp;

// Notifications the list view sends with OnControlNotificationEx(list ID, code, value).
enum : DWORD {
    QFW_LISTVIEW_SCROLL_ENDED = 1,
    QFW_LISTVIEW_PAINTED = 5,  // value: the DC painted into
    QFW_LISTVIEW_SCROLL_STARTED = 6,
};

class QFW_API CqListView : public CqControl {
public:
    CqListView(IqHostListener* host, IqControlNotifyListener* notify);
    ~CqListView() override;
    QFW_NO_COPY(CqListView);

    LRESULT OnDestroy() override;
    LRESULT OnLButtonDown(POINT point) override;
    LRESULT OnLButtonUp(POINT point) override;
    LRESULT OnMouseMove(POINT point) override;
    LRESULT OnQorGesture(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    LRESULT OnKeyUp(UINT key, UINT repeat, UINT flags) override;
    LRESULT OnChar(UINT character, UINT repeat, UINT flags) override;
    LRESULT OnSetFocus() override;
    LRESULT OnKillFocus() override;
    LRESULT OnDraw(HDC dc, POINT origin, const RECT* clip) override;
    BOOL Create(DWORD style, const RECT& rect, HWND parent, int id) override;
    RECT GetPos() const override;
    void SetStyle(DWORD style) override;
    void SetPos(const RECT& rect, bool update, bool moveChildren) override;
    bool IsFocusable() override { return true; }
    bool IsScrollable() override { return true; }
    long SetBkgBmp(IqBitmap* image, bool owned) override;
    void SetMargin(UINT left, UINT top, UINT right, UINT bottom, bool update) override;

    int AddItem(CqListViewItem* item, bool autoLayout);
    int InsertItem(UINT index, CqListViewItem* item, bool autoLayout);
    int DeleteItem(UINT index, bool autoLayout);
    void ResetContent();
    void ForceRepaintContent();
    void RefreshLayout();
    int GetCount() const;
    CqListViewItem* GetItem(UINT index);
    UINT GetTopIndex();
    void SetTopIndex(int index, bool repaint);
    void SetItemSpacing(UINT horizontal, UINT vertical);
    void SetBkgColor(COLORREF colour);
    int FindItem(UINT start, bool (*match)(CqListViewItem*, LONG), LONG data);
    LONG SetItemData(UINT index, bool (*apply)(CqListViewItem*, LONG), LONG data);
    LONG SortItem(bool (*before)(CqListViewItem*, CqListViewItem*));
    IqHostListener* AsIqHostListener();
    IqControlNotifyListener* AsIqControlNotifyListener();

    // For tests and figures: the content buffer and the scrolling state.
    ScrollOSB* GetOSB() const;
    bool IsScrolling() const;

private:
    CqListViewImp* m_pImp;
};
