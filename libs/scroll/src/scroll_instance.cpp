/*
 * Connects the client's interface to the tracking base in both directions. Pen points are checked
 * for null and handed to the base, while range, flick and bounce calls go to its physics object.
 * Coming back, Notify turns a tracker state into an event with its direction, and Raise passes it
 * to the callback stored by Init.
 */
#include "scroll_instance.h"

namespace qorscroll {

template <class Interface>
HRESULT ScrollInstanceT<Interface>::Init(ScrollEventProc callback, DWORD_PTR user) {
    callback_ = callback;
    user_ = user;
    return S_OK;
}

template <class Interface>
HRESULT ScrollInstanceT<Interface>::OnPenDown(const POINT* point) {
    if (!point) return E_INVALIDARG;
    PenDown(*point);
    return S_OK;
}

template <class Interface>
HRESULT ScrollInstanceT<Interface>::OnPenUp(const POINT* point) {
    if (!point) return E_INVALIDARG;
    PenUp(*point);
    return S_OK;
}

template <class Interface>
HRESULT ScrollInstanceT<Interface>::OnPenMove(const POINT* point) {
    if (!point) return E_INVALIDARG;
    PenMove(*point);
    return S_OK;
}

template <class Interface>
HRESULT ScrollInstanceT<Interface>::SetScrollRange(int content, int view, int position) {
    return physics().SetRange(content, view, position) ? S_OK : E_FAIL;
}

template <class Interface>
HRESULT ScrollInstanceT<Interface>::Flick(float velocity) {
    physics().Fling(double(velocity));
    return S_OK;
}

template <class Interface>
BOOL ScrollInstanceT<Interface>::GetNextScrollPos(POINT* point) {
    return NextScrollPos(point);
}

template <class Interface>
BOOL ScrollInstanceT<Interface>::SetBounce(int end, BOOL enable) {
    if (end == 0) {
        physics().SetStartBounce(enable);
    } else {
        physics().SetEndBounce(enable);
    }
    return TRUE;
}

// Events raised without a callback, as before Init, are dropped.
template <class Interface>
void ScrollInstanceT<Interface>::Raise(int event, int direction, int a, int b) {
    if (callback_) callback_(event, direction, a, b, user_);
}

template <class Interface>
void ScrollInstanceT<Interface>::Notify(State state, int a, int b) {
    // Only pan and flick use this. A velocity of exactly 0 counts as other, not as none.
    const int direction = velocity() > 0.0f ? kScrollDirectionPositive : kScrollDirectionOther;
    switch (state) {
        case kHeld:
            Raise(kScrollEventPress, kScrollDirectionNone, a, b);
            break;
        case kTapped:
            Raise(kScrollEventTapRelease, kScrollDirectionNone, a, b);
            break;
        case kPanning:
            Raise(kScrollEventPan, direction, a, b);
            break;
        case kPanEnded:
            Raise(kScrollEventPanEnd, kScrollDirectionNone, 0, 0);
            break;
        case kFlicking:
            Raise(kScrollEventFlick, direction, 0, 0);
            break;
        // States without a case raise no event.
        default:
            break;
    }
}

// The header declares these two as extern templates and the member bodies are defined here, so
// both must be instantiated here or the modules won't link.
template class ScrollInstanceT<IQorScroll>;
template class ScrollInstanceT<IQorScroll2>;

HRESULT ScrollInstance2::OnGesture(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (message != WM_GESTURE) return E_INVALIDARG;
    // The gesture's own point needs the gesture-info API; the pen's newest sample is where it is.
    if (wParam == kGestureHold && !released() && !history().empty()) {
        // The history must not be empty at this point, since newest() indexes count_ - 1.
        Raise(kScrollEventHold, kScrollDirectionNone, history().newest().x, history().newest().y);
    }
    return S_OK;
}

}  // namespace qorscroll
