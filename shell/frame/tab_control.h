// TabControl: the holder of one tab's widget. It owns the widget, knows its type id and whether
// its Initialize succeeded (the ready flag, the one hand-over between the tab loader and the
// user-interface thread), and passes a call on only when the widget may receive it.
#pragma once

#include <atomic>

#include "base/cstr.h"
#include "frame/control.h"
#include "frame/widget.h"

class TabControl : public Control {
public:
    TabControl();
    ~TabControl() override;  // deletes the widget

    bool Execute() override;     // the widget's OnDefaultFocus, through the gate
    void Invalidate() override;  // the frame rectangle

    // Stores the widget and initialises it; ready once that succeeded. The type id is not used.
    HRESULT Initialize(int width, Widget* widget, int typeId);
    void Activate();
    void Deactivate();

    // Forwarders. "Gate": a widget, ready, active and this holder current.
    void Render(HDC dc, const CPosRect* area);  // gate
    void ShowMenuBar();                         // gate, with 0
    bool ExecuteWidget() { return Execute(); }
    void Resize(const CPosRect* area, const CPosRect* title);  // ready only
    bool OnLButtonDown(int x, int y);                          // not current: takes the focus, answers true
    void OnLButtonUp(int x, int y, int gesture);               // gate
    void OnMouseMove(int x, int y);                            // gate
    void SetScrollPosition(int position);                      // gate
    void OnKeyDown(int virtualKey, LPARAM keyData);            // gate
    void OnKeyUp(int virtualKey, LPARAM keyData);              // gate
    bool OnKeyDownEx(int virtualKey, LPARAM keyData);          // gate; false when closed
    void OnCommand(int commandId);                             // gate
    bool QueryScrollInfo(SCROLLINFO* info);                    // gate; false when closed
    void RenderSnapshot(HDC dc);                               // ready only
    LRESULT OnWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool* handled);  // ready only
    int InitObjFromHwnd(HWND window);                                                           // ready only

    int GetTypeId() const { return typeId_; }
    void SetTypeId(int typeId) { typeId_ = typeId; }
    Widget* GetWidget() const { return widget_; }
    void SetWidget(Widget* widget);  // deletes the widget held before
    const wchar_t* GetName() const;  // null when empty
    BOOL SetName(const wchar_t* name) { return name_.Assign(name); }
    void SetTabIndex(int index);
    bool IsWidgetPressed() const { return widget_ != nullptr && widget_->IsPressed(); }
    // Sequentially consistent, with the current holder: see Activate.
    bool IsReady() const { return ready_.load() != 0; }
    bool IsCurrent() const { return s_current.load() == this; }

    // The current tab holder of the shell, or null.
    static TabControl* GetCurrent() { return s_current.load(); }

private:
    bool GateOpen() const;

    int typeId_ = 0;
    Widget* widget_ = nullptr;
    CStr name_;
    std::atomic<int> ready_{0};

    static std::atomic<TabControl*> s_current;
};
