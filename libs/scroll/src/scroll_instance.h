// The object behind IQorScroll: the tracking base and the interface, whose operations forward to
// it. ScrollInstance serves QorScroll.dll; ScrollInstance2 adds OnGesture for QorScroll2.dll.
#pragma once

#include "QorScroll.h"
#include "scroll_tracker.h"

namespace qorscroll {

// The platform's gesture id of a hold (wParam of WM_GESTURE).
constexpr WPARAM kGestureHold = 9;

template <class Interface>
class ScrollInstanceT : public ScrollTracker, public Interface {
public:
    ScrollInstanceT() : ScrollTracker(LoadSettings()) {}
    explicit ScrollInstanceT(const ScrollSettings& settings) : ScrollTracker(settings) {}

    HRESULT Init(ScrollEventProc callback, DWORD_PTR user) override;
    HRESULT OnPenDown(const POINT* point) override;
    HRESULT OnPenUp(const POINT* point) override;
    HRESULT OnPenMove(const POINT* point) override;
    HRESULT SetScrollRange(int content, int view, int position) override;
    HRESULT Flick(float velocity) override;
    BOOL GetNextScrollPos(POINT* point) override;
    float GetVelocity() override { return velocity(); }
    BOOL IsFlicking() override { return state() == kFlicking; }
    BOOL IsBouncingBack() override { return physics().IsBouncingBack(); }
    BOOL SetBounce(int end, BOOL enable) override;

protected:
    void Notify(State state, int a, int b) override;
    void Raise(int event, int direction, int a, int b);

private:
    ScrollEventProc callback_ = nullptr;
    DWORD_PTR user_ = 0;
};

class ScrollInstance final : public ScrollInstanceT<IQorScroll> {
public:
    using ScrollInstanceT::ScrollInstanceT;
};

class ScrollInstance2 final : public ScrollInstanceT<IQorScroll2> {
public:
    using ScrollInstanceT::ScrollInstanceT;

    HRESULT OnGesture(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
};

extern template class ScrollInstanceT<IQorScroll>;
extern template class ScrollInstanceT<IQorScroll2>;

}  // namespace qorscroll
