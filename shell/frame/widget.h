// Widget: the contract of every tab of the shell. The frame drives a widget only through these
// 28 virtual operations, in this slot order, and in the order of life below:
//   construction by the widget factory; SetProperty for each layout property; Initialize (width,
//   on the tab loader's thread for every tab but the first); Resize (areas); from then on, while
//   ready, OnWndProc for unclaimed messages, and while current and active, painting and input;
//   OnActivate / OnDeactivate as tabs switch; deletion with the tab strip.
#pragma once

#include <windows.h>

#include "base/layout_records.h"
#include "base/text.h"

// Gesture codes of OnLButtonUp(x, y, gesture).
constexpr int kGestureNone = 0;
constexpr int kGestureUp = 17;
constexpr int kGestureDown = 18;
constexpr int kGestureLeft = 19;
constexpr int kGestureRight = 20;

// Widget type ids: the type id of a tab's widget, written to "CurrentWidget".
enum WidgetTypeId : int {
    kWidgetNone = 0,
    kWidgetHome = 3,
    kWidgetPeople = 4,
    kWidgetWeather = 5,
    kWidgetLauncher = 6,
    kWidgetMusic = 7,
    kWidgetProfile = 49,
    kWidgetKindra = 74,
    kWidgetSettings = 100,
    kWidgetOperator = 101,
    kWidgetPhoto = 102,
    kWidgetEmail = 103,
    kWidgetMessaging = 104,
    kWidgetLocation = 105,
    kWidgetInternet = 106,
    kWidgetInternetEdition7 = 109,
    kWidgetTavrins = 107,
    kWidgetTV = 108,
};

class Widget {
public:
    Widget();
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    virtual ~Widget();                                                 // 0
    virtual const wchar_t* GetIconName();                              // 1
    virtual const wchar_t* GetSelectedIconName();                      // 2
    virtual void Render(HDC dc, const CPosRect* area);                 // 3: calls slot 4
    virtual void Render(HDC dc);                                       // 4
    virtual int InitObjFromHwnd(HWND window);                          // 5
    virtual HRESULT Initialize(int width) = 0;                         // 6: calls Widget::Initialize first
    virtual bool SetProperty(int id, const wchar_t* value) = 0;        // 7
    virtual void OnActivate();                                         // 8
    virtual void OnDeactivate();                                       // 9
    virtual void OnDefaultFocus();                                     // 10
    virtual void Resize(const CPosRect* area, const CPosRect* title);  // 11: calls slot 12
    virtual void Resize(int width);                                    // 12
    virtual bool OnLButtonDown(int x, int y) = 0;                      // 13
    virtual void OnLButtonUp(int x, int y, int gesture);               // 14: calls slot 15
    virtual void OnLButtonUp(int x, int y);                            // 15
    virtual void OnMouseMove(int x, int y);                            // 16
    virtual void SetScrollPosition(int position);                      // 17
    virtual void OnReserved(int value);                                // 18
    virtual void OnKeyDown(int virtualKey, LPARAM keyData) = 0;        // 19
    virtual void OnKeyUp(int virtualKey, LPARAM keyData);              // 20
    virtual void OnCommand(int commandId) = 0;                         // 21
    virtual bool OnKeyDownEx(int virtualKey, LPARAM keyData);          // 22
    virtual void ShowMenuBar(int flag);                                // 23
    virtual void OnLaunch(DWORD first, DWORD second, DWORD third);     // 24
    virtual LRESULT OnWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                              bool* handled);        // 25
    virtual void RenderSnapshot(HDC dc);             // 26
    virtual bool QueryScrollInfo(SCROLLINFO* info);  // 27

    // The base part of every widget's Initialize: the title from the shell's string titleId with
    // text style 0.
    HRESULT Initialize(int width, UINT titleId);

    void SetTitle(const CStr& title);
    Text& GetTitle() { return title_; }
    bool IsActive() const { return active_; }
    void SetActive(bool active) { active_ = active; }
    bool IsPressed() const { return pressed_; }
    void SetPressed(bool pressed) { pressed_ = pressed; }
    bool IsVisible() const { return visible_; }
    int GetTabIndex() const { return tabIndex_; }
    void SetTabIndex(int index) { tabIndex_ = index; }

protected:
    int tabIndex_ = 0;
    Text title_;
    bool active_ = false;
    bool visible_ = true;
    bool pressed_ = false;
};

// Shared default bodies of widgets and players.
void EmptyMethodNoArg();
void EmptyMethodOneArg(int);
