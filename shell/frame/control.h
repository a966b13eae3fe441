// Control: the base of everything in the shell that takes the keyboard focus. One control of the
// whole shell owns the focus at a time; the four neighbours drive key navigation. The slot order
// of the virtual operations is binding for every subclass.
#pragma once

#include <windows.h>

class Control {
public:
    Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;
    virtual ~Control();  // 0

    virtual bool MoveFocusUp();     // 1
    virtual bool MoveFocusDown();   // 2
    virtual bool MoveFocusLeft();   // 3
    virtual bool MoveFocusRight();  // 4
    // A subclass without an action of its own may call Control::Execute, which only answers true.
    virtual bool Execute() = 0;           // 5
    virtual void SetFocus(bool redraw);   // 6
    virtual void KillFocus(bool redraw);  // 7
    // A subclass without a redraw of its own may call Control::Invalidate, which does nothing.
    virtual void Invalidate() = 0;  // 8
    // 1 left, 2 right, 3 up, 4 down, 5 execute; only for the focus owner.
    virtual bool OnNavigate(int direction);  // 9

    void SetNeighbors(Control* left, Control* up, Control* right, Control* down);
    void SetUpNeighbor(Control* control) { up_ = control; }
    void SetDownNeighbor(Control* control) { down_ = control; }
    void SetLeftNeighbor(Control* control) { left_ = control; }
    void SetRightNeighbor(Control* control) { right_ = control; }
    Control* GetUpNeighbor() const { return up_; }
    Control* GetDownNeighbor() const { return down_; }
    Control* GetLeftNeighbor() const { return left_; }
    Control* GetRightNeighbor() const { return right_; }

    void Enable(bool enabled) { enabled_ = enabled; }
    bool IsEnabled() const { return enabled_; }
    bool HasFocus() const { return focused_; }
    bool IsPressed() const { return pressed_; }
    int GetId() const { return id_; }
    void SetId(int id) { id_ = id; }

    // The control that has the keyboard focus, or null.
    static Control* GetFocusControl();

protected:
    bool focused_ = false;
    bool enabled_ = true;
    Control* left_ = nullptr;
    Control* up_ = nullptr;
    Control* right_ = nullptr;
    Control* down_ = nullptr;
    bool pressed_ = false;
    int id_ = 0;
};
