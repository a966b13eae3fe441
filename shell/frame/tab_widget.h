// TabWidget: the tab strip at the bottom of the shell's window and the root widget that owns every
// tab. The frame creates one, gives it the layout's "TabWidget" properties, its tabs and every
// input event, command and unclaimed message.
#pragma once

#include "base/layout_records.h"
#include "base/list.h"
#include "frame/widget.h"

class CQorHomeSettings;
class TabControl;
class TabIcon;

class TabWidget : public Widget {
public:
    TabWidget();
    ~TabWidget() override;

    HRESULT Initialize(int width) override;
    bool SetProperty(int id, const wchar_t* value) override;
    int InitObjFromHwnd(HWND window) override;
    void Resize(int width) override;
    using Widget::Resize;
    bool OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    using Widget::OnLButtonUp;
    void OnMouseMove(int x, int y) override;
    void OnKeyDown(int virtualKey, LPARAM keyData) override;
    void OnKeyUp(int virtualKey, LPARAM keyData) override;
    void OnCommand(int commandId) override;
    LRESULT OnWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool* handled) override;

    // Appends a tab; the strip owns widget and icon once it answered true.
    bool AddTab(Widget* widget, int typeId, TabIcon* icon, const wchar_t* name);
    // Initialises the tab at an index of the all-tabs list (true at once when it is ready).
    bool InitializeTab(int width, int index, CQorHomeSettings* settings);
    bool SwitchToTab(int index, bool wrap);
    void GoHome();
    void OnActivateApp(int active);
    LRESULT ApplyScrollPosition(int position, int typeId);
    bool CreateStripBitmaps();
    void RenderStrip(HDC dc, const RECT* clip);
    void RefreshBackground();
    bool KindraShowHide();

    // All tabs, in layout order.
    int GetAllTabCount() const;
    TabControl* GetTab(int index) const;
    // Visible tabs.
    int GetTabCount() const;
    TabControl* GetVisibleTab(int index) const;
    TabIcon* GetVisibleIcon(int index) const;
    int GetCurrentIndex() const;
    void SetCurrentIndex(int index);
    TabControl* GetCurrentTab() const;
    // The widget of a visible tab once it finished initialising, else null.
    Widget* GetReadyWidget(int index) const;
    // 0 idle, 1 switching, 2 slider drag.
    int GetState() const;
    bool IsIdle() const { return GetState() == 0; }
    // Properties 0, 1 and 2 of the current orientation.
    void GetWidgetRect(CPosRect* rect) const;
    void GetTitleRect(CPosRect* rect) const;
    void GetTabBarRect(CPosRect* rect) const;
    // The default background picture of the current orientation (property 11), or null.
    const wchar_t* GetDefaultBackgroundName() const;
};
