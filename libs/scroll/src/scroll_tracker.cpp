/*
 * Turns pen samples into gestures and hands the flicks to the physics object. Each pen call offers
 * a sample, and one that changes y runs the state machine unless the pan filter holds it back; the
 * hold timer and the release run it as well. State changes reach the client through Notify, which
 * may call back into the object. On a flick the velocity is ready before the client hears of it,
 * and NextScrollPos then steps the physics until it ends and the state returns to idle.
 */
#include "scroll_tracker.h"

#include <climits>
#include <cmath>
#include <cstdint>

#include "scroll_clock.h"

namespace qorscroll {

namespace {
enum PanDirection : int { kTowardsLargerY = 0, kTowardsSmallerY = 1 };

// Module-wide: only the object with the latest pen down gets its hold timer, and small pan moves
// of all objects feed one filter.
ScrollTracker* g_hold_owner = nullptr;
int g_pan_direction = kTowardsLargerY;
int g_small_moves = 0;

int Saturate(int64_t value) {
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return int(value);
}
}  // namespace

void ScrollTracker::ResetModuleState() {
    g_hold_owner = nullptr;
    g_pan_direction = kTowardsLargerY;
    g_small_moves = 0;
}

ScrollTracker::ScrollTracker(const ScrollSettings& settings)
    : settings_(settings),
      physics_(this, settings.friction.value_or(ScrollPhysics::kDefaultFriction),
               ScrollPhysics::kDefaultSpeedCap) {}

ScrollTracker::~ScrollTracker() {
    if (hold_timer_) KillTimer(nullptr, hold_timer_);
    // Only our own claim: another object's hold timer keeps running.
    if (g_hold_owner == this) g_hold_owner = nullptr;
}

void ScrollTracker::PenDown(const POINT& point) {
    const DWORD now = Now();
    history_.clear();
    has_extremes_ = false;
    smallest_y_ = largest_y_ = -1;
    moved_ = 0;
    velocity_ = 0.0f;
    pan_reference_ = 0;
    released_ = false;
    press_point_ = last_point_ = point;
    // The state is still the previous stroke's here, so a finished one (idle, tapped, pan ended or
    // flicking) passes through the state machine without an event.
    AddSample(now, point);
    if (state_ == kFlicking) {
        // A touch during a flick catches it: no press, no hold timer.
        state_ = kPanning;
        return;
    }
    state_ = kPressed;
    if (hold_timer_) KillTimer(nullptr, hold_timer_);
    hold_timer_ = 0;
    ArmHoldTimer(settings_.init_time_period);
    g_hold_owner = this;
}

void ScrollTracker::PenMove(const POINT& point) {
    AddSample(Now(), point);
}

void ScrollTracker::PenUp(const POINT& point) {
    // The last sample is handled as a move first, so a stroke can report a final pan delta before
    // it ends. The state machine then needs its own run, because AddSample returns early on an
    // unchanged y or a filtered move.
    AddSample(Now(), point);
    released_ = true;
    RunStateMachine();
}

BOOL ScrollTracker::NextScrollPos(POINT* point) {
    if (!point) return FALSE;
    point->x = 0;
    const BOOL more = physics_.Step(&point->y);
    if (state_ != kFlicking) return FALSE;
    if (!more) state_ = kIdle;
    return more;
}

void ScrollTracker::ArmHoldTimer(UINT ms) {
    hold_timer_ = SetTimer(nullptr, 0, ms, &HoldTimerExpired);
}

void CALLBACK ScrollTracker::HoldTimerExpired(HWND, UINT, UINT_PTR id, DWORD) {
    // Timers from SetTimer repeat, so each expiry ends its own. An id that is not the owner's
    // current one belongs to another press and is dropped.
    KillTimer(nullptr, id);
    ScrollTracker* owner = g_hold_owner;
    if (!owner || owner->hold_timer_ != id) return;
    owner->hold_timer_ = 0;
    owner->RunStateMachine();
    // The timer may fire on the very tick the hold time ends, which is not yet "passed": wait for
    // the rest rather than lose the press. The callback may have destroyed the owner.
    if (g_hold_owner != owner || owner->state_ != kPressed || owner->released_ || owner->history_.empty())
        return;
    const DWORD elapsed = Now() - owner->history_.oldest().tick;
    const DWORD hold = owner->settings_.init_time_period;
    // The state machine wants strictly more than the hold time: with 100 ms set, an expiry at 95
    // ms waits 100 - 95 + 1 = 6 ms more, and one at exactly 100 ms waits 1 more.
    owner->ArmHoldTimer(elapsed < hold ? hold - elapsed + 1 : 1);
}

void ScrollTracker::RemoveOldest() {
    history_.RemoveOldest();
    // pan_reference_ is an index into the history, so it moves down with the samples.
    if (pan_reference_ > 0) --pan_reference_;
}

void ScrollTracker::AddSample(DWORD tick, const POINT& point) {
    if (!history_.empty() && point.y == history_.newest().y) return;
    if (!has_extremes_) {
        has_extremes_ = true;
        smallest_y_ = largest_y_ = point.y;
    } else {
        if (point.y < smallest_y_) smallest_y_ = point.y;
        if (point.y > largest_y_) largest_y_ = point.y;
    }
    if (history_.Append(Sample{tick, point.x, point.y}) && pan_reference_ > 0) --pan_reference_;
    // Distance from the press point, not path length: a pen that comes back lowers it again.
    if (history_.size() > 1) moved_ = Saturate(std::llabs(int64_t(press_point_.y) - point.y));

    if (state_ == kPanning) {
        // Small moves only count once they keep one direction for a few samples, so that a finger
        // resting on the glass does not jitter the content.
        const int64_t d = int64_t(point.y) - last_point_.y;
        if (d > -kSmallPanMove && d < kSmallPanMove) {
            const int direction = d < 0 ? kTowardsSmallerY : kTowardsLargerY;
            // The sample that turns the direction is not counted and leaves last_point_ alone, so
            // the next distance is taken from the point before the turn.
            if (direction != g_pan_direction) {
                g_pan_direction = direction;
                g_small_moves = 0;
                return;
            }
            last_point_ = point;
            // Moves held back are not lost: pan_reference_ stays put, and the next move that
            // passes reports the whole distance since the last event.
            if (++g_small_moves < kSmallPanMovesPassed) return;
        }
    }
    RunStateMachine();
    last_point_ = point;
}

// First picks the new state, then reports it. An unchanged state is silent except for panning,
// where each run gives the client another delta.
void ScrollTracker::RunStateMachine() {
    if (history_.empty()) return;
    const State before = state_;
    switch (state_) {
        case kPressed:
            if (released_) {
                if (moved_ < settings_.dist_to_pan) {
                    Notify(kHeld, history_.newest().x, history_.newest().y);
                    state_ = kTapped;
                } else {
                    // PenUp has already turned a longer move into a pan, so this branch takes a
                    // distance of exactly dist_to_pan, such as 42 of 42.
                    state_ = FlickTest() ? kFlicking : kIdle;
                }
            } else if (moved_ > settings_.dist_to_pan) {
                state_ = kPanning;
            } else if (Now() - history_.oldest().tick > settings_.init_time_period) {
                state_ = kHeld;
            }
            break;
        case kHeld: {
            const bool still = moved_ <= settings_.dist_to_pan;
            if (released_) {
                state_ = still ? kTapped : (FlickTest() ? kFlicking : kTapped);
            } else if (!still) {
                state_ = kPanning;
            }
            break;
        }
        case kPanning:
            if (released_) state_ = FlickTest() ? kFlicking : kPanEnded;
            break;
        default:
            break;
    }
    if (state_ == before && state_ != kPanning) return;
    switch (state_) {
        case kHeld:
        case kTapped:
            Notify(state_, history_.newest().x, history_.newest().y);
            break;
        case kPanning:
            Notify(kPanning, 0, PanDelta());
            break;
        case kPanEnded:
            Notify(kPanEnded, 0, 0);
            break;
        case kFlicking:
            ComputeVelocity();
            Notify(kFlicking, 0, 0);
            break;
        default:
            break;
    }
}

// Distance since the last reported sample, positive towards smaller y: samples at 300, 260 and 220
// with the first report at 220 give 80, and index 2 becomes the new reference.
int ScrollTracker::PanDelta() {
    const int last = history_.size() - 1;
    const int from = pan_reference_ < last ? pan_reference_ : last;
    pan_reference_ = last;
    return Saturate(int64_t(history_[from].y) - history_.newest().y);
}

bool ScrollTracker::FlickTest() {
    if (int64_t(largest_y_) - smallest_y_ <= settings_.flick_span &&
        history_.size() == SampleHistory::kCapacity) {
        return false;
    }
    // The first step is left out of the measurement; since the sample is really removed,
    // ComputeVelocity works without it too.
    if (history_.size() > 2) RemoveOldest();
    const SampleHistory& h = history_;
    const int n = h.size();
    auto path = [&h](int from, int to) {
        double length = 0.0;
        for (int i = from; i < to; ++i) length += std::fabs(double(h[i].y) - double(h[i + 1].y));
        return length;
    };
    const DWORD duration = h[n - 1].tick - h[0].tick;
    if (duration <= 2) return false;
    if (path(0, n - 1) / duration <= kMinimumFlickSpeed) return false;
    if (n < 5) return true;

    // A stroke that slowed down before the pen was lifted is no flick.
    const int half = n / 2;
    double late = path(half, n - 1);
    // A half that took no time keeps its plain length, which avoids dividing by zero.
    if (DWORD t = h[n - 1].tick - h[half].tick) late /= t;
    double early = path(0, half);
    if (DWORD t = h[half].tick - h[0].tick) early /= t;
    if (early == 0.0) return false;
    const bool towards_larger_y = h[n - 2].y < h[n - 1].y;
    const double threshold = towards_larger_y ? settings_.flickdown_threshold : settings_.flickup_threshold;
    return threshold <= late / early;
}

// Speed is the path length over the duration, times velocity_factor, clamped to the two limits;
// the sign comes from the last run. Four samples 30 pixels and 30 ms apart with factor 2 give 90 *
// 2 / 90 = 2.0.
void ScrollTracker::ComputeVelocity() {
    velocity_ = 0.0f;
    const SampleHistory& h = history_;
    const int n = h.size();
    if (n == 0) return;

    // +1 while the pen moves towards smaller y.
    int direction = 0;
    int64_t run = 0, total = 0;
    bool reversed = false;
    for (int i = 1; i < n; ++i) {
        const int64_t dy = int64_t(h[i].y) - h[i - 1].y;
        const int step = dy > 0 ? -1 : 1;
        const int64_t length = std::llabs(dy);
        total += length;
        if (i == 1) {
            direction = step;
            run = length;
        } else if (step == direction) {
            run += length;
        } else {
            direction = step;
            run = length;
            reversed = true;
        }
    }

    float velocity;
    const DWORD duration = h[n - 1].tick - h[0].tick;
    if (duration == 0) {
        if (n < 2) return;
        velocity = settings_.max_velocity;
    } else {
        velocity = float(total) * settings_.velocity_factor / float(duration);
    }
    if (velocity > settings_.max_velocity) velocity = settings_.max_velocity;
    if (velocity >= 0.0f && velocity < settings_.min_velocity) velocity = settings_.min_velocity;

    // A short last run after a long stroke is a wobble at lift-off: keep the stroke's direction.
    if (reversed && moved_ > settings_.reverse_distance && run <= settings_.reverse_distance) {
        direction = -direction;
        OutputDebugStringW(L"Reverse!!\n");
    }
    velocity_ = direction == -1 ? -velocity : velocity;
}

}  // namespace qorscroll
