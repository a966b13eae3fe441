// Kinetic scrolling of the current widget's content. Two paths: a widget that answers
// QueryScrollInfo at pen-down gives the whole stroke to the scroll engine, whose events become
// its input and whose flick the strip steps here; otherwise a vertical flick that the widget can
// follow starts the strip's scroll worker. Both reach the widget through WM_VSCROLL to the frame.
#include <QorScroll.h>

#include "base/trace.h"
#include "frame/frame_control.h"
#include "frame/gesture_event.h"
#include "frame/tab_control.h"
#include "frame/tab_widget.h"

namespace {

SCROLLINFO EmptyScrollInfo() {
    SCROLLINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    return info;
}

}  // namespace

bool TabWidget::CanScroll(int kind) {
    if (!IsVerticalFlick(kind) || GetReadyWidget(currentIndex_) == nullptr) return false;
    SCROLLINFO info = EmptyScrollInfo();
    if (!GetCurrentTab()->QueryScrollInfo(&info)) return false;
    if (kind == kGestureFlickUp || kind == kGestureSlowFlickUp) return info.nPos <= info.nMax;
    return info.nPos >= info.nMin;
}

bool TabWidget::StartKineticScroll(int kind) {
    Widget* widget = GetReadyWidget(currentIndex_);
    if (widget == nullptr) return false;
    return scrollMgr_.Start(GetCurrentTab()->GetTypeId(), widget, kind);
}

LRESULT TabWidget::ApplyScrollPosition(int position, int typeId) {
    // A stop request counts while the worker still runs; an engine glide on this thread is not the
    // worker's and is not refused by a stop of an earlier one.
    if (state_ != kIdle || (scrollMgr_.IsRunning() && scrollMgr_.IsStopRequested())) return 0;
    TabControl* current = GetCurrentTab();
    if (GetReadyWidget(currentIndex_) == nullptr || current->GetTypeId() != typeId) return 0;
    const POINT latest = scrollMgr_.GetLatestPoint();
    if (scrollMgr_.IsPenDown() && scrollMgr_.IsHeld(latest.x, latest.y, GestureEvent::Now())) {
        scrollMgr_.StopByTouch();
        if (InWidgetArea(latest.x, latest.y)) current->OnLButtonDown(latest.x, latest.y);
        return 0;
    }
    current->SetScrollPosition(position);
    return 1;
}

int TabWidget::ScrollEventHandler(int event, int, int a, int b, DWORD_PTR user) {
    auto* strip = reinterpret_cast<TabWidget*>(user);
    if (strip == nullptr) return FALSE;
    TabControl* current = strip->GetCurrentTab();
    switch (event) {
        case kScrollEventPress:
            if (current != nullptr) current->OnLButtonDown(a, b);
            break;
        case kScrollEventTapRelease:
            if (current != nullptr) current->OnLButtonUp(a, b, kGestureNone);
            break;
        case kScrollEventPan:
            if (current != nullptr) current->OnMouseMove(a, b);
            break;
        case kScrollEventPanEnd:
        case kScrollEventFlick:
            strip->OnScroll();
            break;
        default:
            break;
    }
    return TRUE;
}

bool TabWidget::OnScroll() {
    if (scroll_ == nullptr || GetReadyWidget(currentIndex_) == nullptr) return false;
    TabControl* current = GetCurrentTab();
    SCROLLINFO info = EmptyScrollInfo();
    if (!current->QueryScrollInfo(&info)) return false;
    const int view = widgetRect_[orientation_].height - titleRect_[orientation_].height;
    if (scroll_->SetScrollRange(info.nMax + view, view, info.nPos) != 0) return false;
    scroll_->Flick(scroll_->GetVelocity());
    HANDLE me = GetCurrentThread();
    const int saved = CeGetThreadPriority(me);
    SetThreadPriority(me, THREAD_PRIORITY_ABOVE_NORMAL);
    const HWND window = FrameWindow();
    const int typeId = current->GetTypeId();
    POINT point = {};
    while (scroll_->GetNextScrollPos(&point)) {
        if (window == nullptr || SendMessageW(window, WM_VSCROLL, WPARAM(point.y), LPARAM(typeId)) == 0)
            break;
        MSG message;
        if (PeekMessageW(&message, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_NOREMOVE) &&
            !scroll_->IsBouncingBack()) {
            DebugTrace(L"QorHome OnScroll PeekMessage break");
            break;
        }
    }
    CeSetThreadPriority(me, saved);
    return true;
}
