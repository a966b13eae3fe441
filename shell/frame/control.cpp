/*
 * Keeps keyboard focus with one control at a time and moves it along the neighbour links.
 * OnNavigate turns a direction into a MoveFocus call, which follows one link, and SetFocus on the
 * neighbour takes the focus from the old owner through KillFocus.
 */
#include "frame/control.h"

namespace {
// Touched on the user-interface thread only.
Control* g_focusOwner = nullptr;

bool MoveTo(Control* neighbour) {
    if (neighbour == nullptr) return false;
    neighbour->SetFocus(true);
    return true;
}
}  // namespace

Control::~Control() {
    // A destroyed owner must not stay in g_focusOwner, or the next SetFocus would call KillFocus
    // on freed memory.
    if (g_focusOwner == this) g_focusOwner = nullptr;
}

Control* Control::GetFocusControl() {
    return g_focusOwner;
}

bool Control::MoveFocusUp() {
    return MoveTo(up_);
}

bool Control::MoveFocusDown() {
    return MoveTo(down_);
}

bool Control::MoveFocusLeft() {
    return MoveTo(left_);
}

bool Control::MoveFocusRight() {
    return MoveTo(right_);
}

bool Control::Execute() {
    return true;
}

void Control::Invalidate() {}

void Control::SetFocus(bool redraw) {
    if (g_focusOwner == this) return;
    // The old owner goes first because KillFocus sets g_focusOwner to null, which would wipe out
    // the new owner.
    if (g_focusOwner != nullptr) g_focusOwner->KillFocus(redraw);
    focused_ = true;
    g_focusOwner = this;
    if (redraw) Invalidate();
}

void Control::KillFocus(bool redraw) {
    g_focusOwner = nullptr;
    focused_ = false;
    pressed_ = false;
    if (redraw) Invalidate();
}

bool Control::OnNavigate(int direction) {
    if (g_focusOwner != this) return false;
    switch (direction) {
        case 1:
            return MoveFocusLeft();
        case 2:
            return MoveFocusRight();
        case 3:
            return MoveFocusUp();
        case 4:
            return MoveFocusDown();
        case 5:
            return Execute();
        default:
            return false;
    }
}

void Control::SetNeighbors(Control* left, Control* up, Control* right, Control* down) {
    left_ = left;
    up_ = up;
    right_ = right;
    down_ = down;
}
