/*
 * Turns elapsed time into scroll positions. Fling stores a capped velocity and the start tick, and
 * Step then works out each position from the start by an exponential decay, so uneven step
 * intervals add no error. FreeStep carries the run until it is too slow or, past an end with
 * bounce on, starts the spring back; from then on Step uses SpringBackStep until stopped_ is set.
 * SetRange supplies the position a run is measured from.
 */
#include "scroll_physics.h"

#include <climits>
#include <cmath>

#include "scroll_clock.h"
#include "scroll_tracker.h"

namespace qorscroll {

// Converting a double outside int's range is undefined, so such values are clamped first, and NaN
// becomes 0.
int TruncateToInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= double(INT_MAX)) return INT_MAX;
    if (value <= double(INT_MIN)) return INT_MIN;
    return int(value);
}

BOOL PhysicsBase::SetRange(int content, int view, int position) {
    content_ = content;
    view_ = view;
    start_position_ = position;
    last_position_ = -1.0;
    return TRUE;
}

void PhysicsBase::SetStartBounce(BOOL enable) {
    start_bounce_ = enable;
}

void PhysicsBase::SetEndBounce(BOOL enable) {
    end_bounce_ = enable;
}

// friction_ starts at the default so that a valid value remains if SetFriction refuses the
// argument.
ScrollPhysics::ScrollPhysics(ScrollTracker* owner, double friction, double speed_cap)
    : owner_(owner), friction_(kDefaultFriction), speed_cap_(speed_cap) {
    SetFriction(friction);
}

void ScrollPhysics::SetFriction(double friction) {
    // b = 1 - friction must lie strictly between 0 and 1 for pow and log to give a decay.
    if (friction > 0.0 && friction < 1.0) friction_ = friction;
}

void ScrollPhysics::SetBounceTime(int ms) {
    if (ms >= 1) bounce_time_ = ms;
}

void ScrollPhysics::SetOverscroll(int pixels) {
    if (pixels >= 0) overscroll_ = pixels;
}

// The integral of velocity * b^t. With friction 0.01, velocity 1 and start 0, t = 100 gives about
// 63, and the position levels off at about 99.5.
double ScrollPhysics::PositionAt(DWORD t) const {
    const double b = 1.0 - friction_;
    return start_position_ + velocity_ * (std::pow(b, double(t)) - 1.0) / std::log(b);
}

BOOL ScrollPhysics::Fling(double velocity) {
    if (owner_) owner_->EnterFlicking();
    if (std::isnan(velocity)) velocity = 0.0;
    if (velocity <= 0.0) {
        if (!(velocity > -speed_cap_)) velocity = -speed_cap_;
    } else if (!(velocity < speed_cap_)) {
        velocity = speed_cap_;
    }
    velocity_ = velocity;
    start_tick_ = Now();
    last_step_time_ = 0;
    bouncing_ = FALSE;
    stopped_ = FALSE;
    return TRUE;
}

BOOL ScrollPhysics::Step(int* position) {
    if (!position) return FALSE;
    if (bouncing_) return stopped_ ? FALSE : SpringBackStep(position);
    return FreeStep(position);
}

void ScrollPhysics::StartSpringBack(int from) {
    bouncing_ = TRUE;
    // The signed way back: with End() at 500, from 530 gives -30, and from -30 gives 30.
    const double distance = from > 0 ? End() - from : -double(from);
    const double b = 1.0 - friction_;
    // The decay law then covers exactly the distance in the bounce time.
    velocity_ = distance * std::log(b) / (std::pow(b, double(bounce_time_)) - 1.0);
    start_tick_ = Now();
    last_step_time_ = 0;
    start_position_ = from;
}

BOOL ScrollPhysics::FreeStep(int* position) {
    *position = -1;
    if (content_ < view_ || start_position_ < 0 || double(start_position_) > End()) {
        StartSpringBack(start_position_);
        *position = start_position_;
        last_position_ = start_position_;
        return TRUE;
    }
    DWORD t = Now() - start_tick_;
    if (t < 1) t = 1;
    double p = PositionAt(t);
    // Moving against the velocity ends the run. The test for above 0 leaves out the -1 of
    // SetRange, which would otherwise stop a negative fling at its first step.
    if (velocity_ == 0.0 || (velocity_ > 0.0 && last_position_ > 0.0 && p < last_position_) ||
        (velocity_ < 0.0 && last_position_ > 0.0 && p > last_position_)) {
        return FALSE;
    }
    // Speed since the last output, at the position as it stands when asked.
    auto slow = [&] {
        const float speed =
            t == last_step_time_ ? 10.0f : float((p - last_position_) / double(t - last_step_time_));
        return std::fabs(speed) <= stop_speed_;
    };
    auto output = [&] {
        *position = TruncateToInt(p);
        last_position_ = p;
        last_step_time_ = t;
        return TRUE;
    };
    const double end = End();
    if (p <= 0.0) {
        if (start_bounce_) {
            // slow() has to run before output(), which overwrites the last position it compares
            // with. The position past the end is still output; the spring back shows from the next
            // step on.
            if (slow() || p <= -double(overscroll_)) StartSpringBack(TruncateToInt(p));
            return output();
        }
        p = 0.0;
    } else if (p >= end) {
        if (end_bounce_) {
            if (slow() || p >= end + overscroll_) StartSpringBack(TruncateToInt(p));
            return output();
        }
        p = end;
    }
    if (slow()) return FALSE;
    return output();
}

BOOL ScrollPhysics::SpringBackStep(int* position) {
    *position = -1;
    if (velocity_ == 0.0) {
        stopped_ = TRUE;
        return FALSE;
    }
    double p = PositionAt(Now() - start_tick_);
    if (content_ < view_ && ((velocity_ > 0.0 && p > 0.0) || (velocity_ < 0.0 && p < 0.0) || p == 0.0)) {
        stopped_ = TRUE;
        *position = 0;
        last_position_ = 0.0;
        return TRUE;
    }
    const double end = End();
    // The target is reached or passed. The sign of the last output tells which end it was, and
    // that exact end goes out with TRUE; the next Step returns FALSE.
    if ((velocity_ <= 0.0 && p <= end) || (velocity_ > 0.0 && p >= 0.0)) {
        p = last_position_ > 0.0 ? end : 0.0;
        stopped_ = TRUE;
    }
    *position = TruncateToInt(p);
    last_position_ = p;
    return TRUE;
}

}  // namespace qorscroll
