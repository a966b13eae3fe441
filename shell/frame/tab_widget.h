// TabWidget: the tab strip at the bottom of the shell's window and the root widget that owns every
// tab. The frame creates one, gives it the layout's "TabWidget" properties, its tabs and every
// input event, command and unclaimed message. The strip keeps one TabControl per tab, decides
// which tab is current and passes input, painting and commands to the current tab only.
//
//   tab_widget.cpp        properties, tabs, Kindra, messages and the registry watches
//   tab_strip_paint.cpp   the strip bitmaps, painting in the three states, unread badges
//   tab_strip_input.cpp   pen, keys, the slider geometry and tab switching
//   tab_strip_scroll.cpp  kinetic scrolling through the scroll worker and the scroll engine
#pragma once

#include "base/image.h"
#include "base/layout_records.h"
#include "base/list.h"
#include "base/reg_notify.h"
#include "base/text.h"
#include "frame/scroll_mgr.h"
#include "frame/widget.h"

class CQorHomeSettings;
class IQorScroll;
class TabControl;
class TabIcon;

class TabWidget : public Widget {
public:
    // Layout properties of the strip.
    enum Property : int {
        kPropWidgetArea = 0,
        kPropTitleArea = 1,
        kPropTabBar = 2,
        kPropTabPitch = 3,
        kPropStripImage = 4,
        kPropSlider = 5,
        kPropSliderTouch = 6,
        kPropOverlay = 7,
        kPropBigIconTop = 8,
        kPropDragNameRect = 9,
        kPropReserved = 10,
        kPropDefaultBackground = 11,
        kPropBadge = 12,
        kPropBadgeCellOffset = 13,
        kPropBadgeSliderOffset = 14,
        kPropCountCellRect = 15,
        kPropCountSliderRect = 16,
        PROP_IMG_FOCUS_BG = 17,
        kPropertyCount = 18,
    };
    enum State : int { kIdle = 0, kSwitching = 1, kSliderDrag = 2 };
    // The strip's bitmaps.
    enum Bitmap : int {
        kBackground,
        kPressedBackground,
        kBarTop,
        kIconStrip,
        kSlider,
        kSliderMask,
        kBadge,
        kBadgeMask,
        kSmsCell,
        kEmailCell,
        kStripFill,  // an empty strip as wide as the bar, when the tabs do not fill it
        kBitmapCount,
    };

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
    // 1 left, 2 right, 3 up, 4 down, 5 enter.
    bool OnNavigate(int direction);
    void OnActivateApp(int active);
    LRESULT ApplyScrollPosition(int position, int typeId);
    bool CreateStripBitmaps();
    void RenderStrip(HDC dc, const RECT* clip);
    void RefreshBackground();
    bool KindraShowHide();
    void DrawUnreadBadge(HBITMAP cell, int index, int count);

    // Kinetic scrolling of the current widget.
    bool CanScroll(int kind);
    bool StartKineticScroll(int kind);
    bool OnScroll();
    static int ScrollEventHandler(int event, int direction, int a, int b, DWORD_PTR user);

    // All tabs, in layout order.
    int GetAllTabCount() const;
    TabControl* GetTab(int index) const;
    // Visible tabs.
    int GetTabCount() const;
    TabControl* GetVisibleTab(int index) const;
    TabIcon* GetVisibleIcon(int index) const;
    int GetCurrentIndex() const { return currentIndex_; }
    // 0 <= index < visible count; the slider moves onto that tab.
    void SetCurrentIndex(int index);
    TabControl* GetCurrentTab() const;
    // The widget of a visible tab once it finished initialising, else null.
    Widget* GetReadyWidget(int index) const;
    // 0 idle, 1 switching, 2 slider drag.
    int GetState() const { return state_; }
    bool IsIdle() const { return GetState() == kIdle; }
    // Properties 0, 1 and 2 of the current orientation.
    void GetWidgetRect(CPosRect* rect) const;
    void GetTitleRect(CPosRect* rect) const;
    void GetTabBarRect(CPosRect* rect) const;
    // The default background picture of the current orientation (property 11), or null.
    const wchar_t* GetDefaultBackgroundName() const;

    // What the painting and the tests read of the strip's geometry.
    const CPosRect& GetSliderRect() const { return sliderRect_; }
    const CPosRect& GetStripRect() const { return stripRect_; }
    HBITMAP GetIconStrip() const { return bitmaps_[kIconStrip]; }
    int GetMargin() const { return margin_; }
    float GetRatio() const { return ratio_; }
    int GetPitch() const { return pitch_[orientation_]; }
    int GetStripWidth() const;
    int GetUnreadMessages() const { return unreadSms_; }
    int GetUnreadMail() const { return unreadEmail_; }
    int GetBackgroundCacheState() const { return cacheState_; }
    // Slider geometry: the strip offset drawn for a slider position, the cell at a strip position,
    // the tab under a slider position and the slider position of a tab.
    int StripOffset(int sliderX) const;
    int CellAt(int stripPosition) const;
    int TabUnderSlider(int sliderX) const;
    int SliderXOfTab(int index) const;

private:
    enum CacheState : int { kCacheInvalid = -1, kCacheNormal = 0, kCacheSwitch = 1, kCacheDrag = 2 };

    // Registry watches (notification thread: they store and post only).
    static void OnUnreadMessagesChanged(void* context, DWORD parameter);
    static void OnUnreadMailChanged(void* context, DWORD parameter);
    static void OnKindraHiddenChanged(void* context, DWORD parameter);
    void PostToFrame(UINT message);

    int FirstVisibleOfType(int typeId) const;
    void UpdateOrientation();
    void ActivateHome();
    HWND FrameWindow() const;
    void InvalidateFrame();
    void UpdateFrame();
    const wchar_t* ImageName(int index) const;

    // Painting.
    void DeleteStripBitmaps();
    bool DrawBgIcon();
    HBITMAP CopyTabBgIcon(int index);
    void DrawCount(HDC dc, const RECT& rect, int count);
    void DrawBackground(HDC dc, const BITMAP& target, const RECT& clip, int mode);
    void RenderBackground();
    void SnapshotBackground(const BITMAP& target, bool darken);
    void DrawStripWindow(const BITMAP& target, const RECT& clip);
    void DrawSlider(const BITMAP& target, const RECT& clip);
    void DrawFocusIcon(const BITMAP& target, const RECT& clip);
    void DrawBigIcon(const BITMAP& target, const RECT& clip);
    void DrawTabName(HDC dc, const RECT& clip);
    void DrawSliderBadge(HDC dc, const BITMAP& target, const RECT& clip);
    void DrawLoadingText(HDC dc, const RECT& clip);
    void DrawBarTop(const BITMAP& target, const RECT& clip);

    // Input.
    void SetSliderX(int x);
    void ClearStroke();
    bool InWidgetArea(int x, int y) const;
    bool InTabBar(int x, int y) const;
    static int DirectionCode(int kind);
    void EndSliderDrag();

    // The eighteen properties; [2] are per orientation (0 portrait, 1 landscape).
    CPosRect widgetRect_[2];
    CPosRect titleRect_[2];
    CPosRect barRect_[2];
    int pitch_[2] = {};
    int stripImage_ = -1;
    int sliderImage_[2] = {-1, -1};
    int sliderMaskImage_[2] = {-1, -1};
    CPosRect sliderTouch_[2];
    int overlayImage_ = -1;
    int bigIconTop_[2] = {};
    CPosRect dragNameRect_[2];
    int reserved_[2] = {};
    int defaultBackground_[2] = {-1, -1};
    int badgeImage_ = -1;
    int badgeMaskImage_ = -1;
    POINT badgeCellOffset_[2] = {};
    POINT badgeSliderOffset_[2] = {};
    CPosRect countCellRect_[2];
    CPosRect countSliderRect_[2];
    int focusBackground_[2] = {-1, -1};

    List<TabControl*> visibleTabs_;  // display order, not owned
    List<TabIcon*> visibleIcons_;    // parallel to visibleTabs_, not owned
    List<TabControl*> allTabs_;      // layout order, owned
    List<TabIcon*> allIcons_;        // parallel to allTabs_, owned

    CPosRect stripRect_;  // x 0, y relative to the bar
    CPosRect sliderRect_;
    CPosRect barTopRect_;
    CPosRect bigIconRect_;
    HBITMAP bitmaps_[kBitmapCount] = {};

    Image overlay_;
    Image defaultBackgroundImage_;
    Text dragName_;
    Text backgroundName_;
    Text countText_;
    Text plusText_;
    Text loadingText_;

    int currentIndex_ = 0;
    int dragX_ = -1;
    int pressedIndex_ = -1;
    int margin_ = 0;
    float ratio_ = 0;
    bool touchedInBar_ = false;
    volatile LONG unreadSms_ = 0;
    volatile LONG unreadEmail_ = 0;
    volatile LONG kindraHidden_ = 1;
    int peopleIndex_ = -1;
    int smsIndex_ = -1;  // visible indices
    int emailIndex_ = -1;
    int kindraIndex_ = -1;   // in the all-tabs list
    int kindraInsert_ = -1;  // where a shown Kindra goes among the visible tabs
    int cacheState_ = kCacheInvalid;
    int cacheIndex_ = -1;
    int orientation_ = 0;
    int state_ = kIdle;

    CRegNotify smsWatch_;
    CRegNotify emailWatch_;
    CRegNotify kindraWatch_;

    CScrollMgr scrollMgr_;
    IQorScroll* scroll_ = nullptr;
    // The current stroke: on the slider or the icon strip, wholly the engine's, the widget scrolls.
    bool penOnStrip_ = false;
    bool engineStroke_ = false;
    bool widgetScrolls_ = false;
    CPosRect stripBand_;
    bool stripBandKnown_ = false;
};
