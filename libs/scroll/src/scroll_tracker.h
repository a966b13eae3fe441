// The tracking half of a scroll object: the pen samples of the stroke, the gesture state machine,
// the hold timer and the physics object that a flick runs on. What a state change means to the
// client is the subclass's Notify.
//
// One hold timer owner and one pan filter serve every scroll object of the module.
#pragma once

#include <windows.h>

#include "sample_history.h"
#include "scroll_physics.h"
#include "scroll_settings.h"

namespace qorscroll {

class ScrollTracker {
public:
    enum State : int {
        kIdle = 0,
        kPressed = 1,
        kHeld = 2,
        kTapped = 3,
        kPanning = 4,
        kPanEnded = 5,
        kFlicking = 6,
    };

    // A stroke no faster than this (pixels per ms) is no flick; not tunable.
    static constexpr double kMinimumFlickSpeed = 0.4;
    // Pan moves shorter than this are filtered (see AddSample).
    static constexpr int kSmallPanMove = 10;
    static constexpr int kSmallPanMovesPassed = 4;

    explicit ScrollTracker(const ScrollSettings& settings);
    virtual ~ScrollTracker();
    ScrollTracker(const ScrollTracker&) = delete;
    ScrollTracker& operator=(const ScrollTracker&) = delete;

    void PenDown(const POINT& point);
    void PenMove(const POINT& point);
    void PenUp(const POINT& point);
    // x 0, y the physics object's next position; non-zero only while flicking.
    BOOL NextScrollPos(POINT* point);

    ScrollPhysics& physics() { return physics_; }
    // Called by the physics object when a flick starts.
    void EnterFlicking() { state_ = kFlicking; }

    State state() const { return state_; }
    float velocity() const { return velocity_; }
    bool released() const { return released_; }
    int moved() const { return moved_; }
    const SampleHistory& history() const { return history_; }
    const ScrollSettings& settings() const { return settings_; }
    UINT_PTR hold_timer() const { return hold_timer_; }

    // The module-wide hold timer owner and pan filter back to their initial values.
    static void ResetModuleState();

protected:
    // A state the client hears of: held and tapped with the newest point, panning with 0 and the
    // pan delta, pan ended and flicking with 0, 0.
    virtual void Notify(State state, int a, int b) = 0;

private:
    static void CALLBACK HoldTimerExpired(HWND window, UINT message, UINT_PTR id, DWORD time);

    void AddSample(DWORD tick, const POINT& point);
    void RemoveOldest();
    void RunStateMachine();
    bool FlickTest();
    void ComputeVelocity();
    int PanDelta();
    void ArmHoldTimer(UINT ms);

    ScrollSettings settings_;
    ScrollPhysics physics_;
    SampleHistory history_;
    State state_ = kIdle;
    float velocity_ = 0.0f;
    int moved_ = 0;
    bool released_ = true;
    int pan_reference_ = 0;
    POINT last_point_ = {0, 0};
    POINT press_point_ = {0, 0};
    bool has_extremes_ = false;  // smallest and largest y are set
    int smallest_y_ = -1;
    int largest_y_ = -1;
    UINT_PTR hold_timer_ = 0;
};

}  // namespace qorscroll
