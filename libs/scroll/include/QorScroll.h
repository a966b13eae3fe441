// QorScroll: the kinetic scroll engine. It turns a stream of pen samples into gestures (press,
// tap, pan, flick) and, after a flick, into a decelerating run of scroll positions that springs
// back at the ends of the range. It tracks one axis, the y of every point: a client that scrolls
// horizontally passes its points with x and y swapped.
//
//   ScrollEventProc   the client's callback and its events
//   IQorScroll        the object's operations, in slot order
//   IQorScroll2       QorScroll2.dll's objects: IQorScroll with OnGesture as the twelfth slot
//   Exports           CreateQorScrollInstance, DestroyQorScrollInstance, GetIndicatorInfo
//
// QorScroll.dll and QorScroll2.dll have the same exports. An object of QorScroll2.dll is an
// IQorScroll2; one of QorScroll.dll is only an IQorScroll. Every operation and the callback run on
// the client's user-interface thread; the hold timer is a thread timer of that thread.
#pragma once

#include <windows.h>

#if defined(QOR_SCROLL_BUILDING)
#define QOR_SCROLL_API __attribute__((visibility("default")))
#else
#define QOR_SCROLL_API
#endif

// ---------------------------------------------------------------------------------------------
// Events passed to ScrollEventProc as (event, direction, a, b, user).
enum : int {
    kScrollEventPress = 0,       // held for the hold time, or a short tap being released: a, b = x, y
    kScrollEventTapRelease = 1,  // a, b = x, y
    kScrollEventPan = 2,         // a = 0, b = pan delta along y (positive towards smaller y)
    kScrollEventPanEnd = 3,      // pan ended without a flick: 0, 0
    kScrollEventFlick = 4,       // flick detected, GetVelocity is ready: 0, 0
    kScrollEventHold = 7,        // QorScroll2 only, from OnGesture: a, b = x, y
};

// Direction of events 2 and 4.
enum : int {
    kScrollDirectionNone = 0,
    kScrollDirectionPositive = 1,  // the velocity is above 0 (the pen moved towards smaller y)
    kScrollDirectionOther = 2,
};

// The user value is pointer-sized, so that a client's object pointer survives the round trip.
typedef int (*ScrollEventProc)(int event, int direction, int a, int b, DWORD_PTR user);

// ---------------------------------------------------------------------------------------------
// Reached only through DestroyQorScrollInstance for deletion, hence no virtual destructor.
class IQorScroll {
public:
    virtual HRESULT Init(ScrollEventProc callback, DWORD_PTR user) = 0;
    virtual HRESULT OnPenDown(const POINT* point) = 0;
    virtual HRESULT OnPenUp(const POINT* point) = 0;
    virtual HRESULT OnPenMove(const POINT* point) = 0;
    virtual HRESULT SetScrollRange(int content, int view, int position) = 0;
    // Velocity in pixels per millisecond, positive towards larger positions.
    virtual HRESULT Flick(float velocity) = 0;
    // x becomes 0, y the next position; non-zero while the flick goes on.
    virtual BOOL GetNextScrollPos(POINT* point) = 0;
    virtual float GetVelocity() = 0;
    virtual BOOL IsFlicking() = 0;
    virtual BOOL IsBouncingBack() = 0;
    // end 0 is position 0, any other value the end of the range; 1.
    virtual BOOL SetBounce(int end, BOOL enable) = 0;

protected:
    ~IQorScroll() = default;
};

class IQorScroll2 : public IQorScroll {
public:
    // Takes window message 0x119 (WM_GESTURE). A hold gesture (wParam 9) while the pen is down
    // raises event 7 with the newest pen point; other gestures are accepted and ignored. Any other
    // message: E_INVALIDARG.
    virtual HRESULT OnGesture(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;

protected:
    ~IQorScroll2() = default;
};

// ---------------------------------------------------------------------------------------------
// Exports

extern "C" {
// 0 with a new object in *out; E_FAIL for a NULL out, or without memory (*out is then NULL).
QOR_SCROLL_API HRESULT CreateQorScrollInstance(IQorScroll** out);
// Deletes the object (NULL is ignored); 0.
QOR_SCROLL_API HRESULT DestroyQorScrollInstance(IQorScroll* scroll);
// Scroll-indicator geometry in 24.8 fixed point: out[0] the thumb's offset, out[1] its length.
// E_FAIL, out untouched, for a NULL out, a negative view or content not larger than the view.
QOR_SCROLL_API HRESULT GetIndicatorInfo(int content, int view, int position, int out[2]);
}
