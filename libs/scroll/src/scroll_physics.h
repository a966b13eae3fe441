// The position integrator behind a flick: exponential decay from a start velocity, a stop when the
// motion gets slow, and a timed spring-back to the nearest end when it ran past one.
//
//   position(t) = start + V * (b^t - 1) / ln b,   b = 1 - friction, t in ms since the start tick
//
// Positions are pixels along the scroll axis, velocities pixels per millisecond.
#pragma once

#include <windows.h>

namespace qorscroll {

class ScrollTracker;

// The range and the bounce switches; the motion itself belongs to the subclass.
class PhysicsBase {
public:
    PhysicsBase() = default;
    virtual ~PhysicsBase() = default;
    PhysicsBase(const PhysicsBase&) = delete;
    PhysicsBase& operator=(const PhysicsBase&) = delete;

    // Valid positions are 0 .. content - view; the position anchors the next motion. 1.
    virtual BOOL SetRange(int content, int view, int position);
    virtual BOOL Fling(double velocity) = 0;
    // 1 while the motion goes on (the position is written), 0 when it has ended.
    virtual BOOL Step(int* position) = 0;
    virtual void SetStartBounce(BOOL enable);
    virtual void SetEndBounce(BOOL enable);
    virtual void SetFriction(double friction) = 0;
    virtual double GetFriction() = 0;
    virtual void SetBounceTime(int ms) = 0;
    virtual int GetBounceTime() = 0;
    virtual void SetOverscroll(int pixels) = 0;
    virtual int GetOverscroll() = 0;
    virtual BOOL IsBouncingBack() = 0;

protected:
    int content_ = 0;
    int view_ = 0;
    int start_position_ = 0;
    double last_position_ = -1.0;
    BOOL start_bounce_ = TRUE;
    BOOL end_bounce_ = TRUE;
};

class ScrollPhysics final : public PhysicsBase {
public:
    static constexpr double kDefaultFriction = 0.002;
    static constexpr double kDefaultSpeedCap = 2.6;
    static constexpr double kStopSpeed = 0.05;
    static constexpr int kBounceTime = 400;
    static constexpr int kOverscroll = 20;

    // Fling puts the owner (may be null) into the flicking state.
    ScrollPhysics(ScrollTracker* owner, double friction, double speed_cap);

    BOOL Fling(double velocity) override;
    BOOL Step(int* position) override;
    // Only 0 < friction < 1 gives a decay; other values are refused and change nothing.
    void SetFriction(double friction) override;
    double GetFriction() override { return friction_; }
    // A spring-back needs a duration: values below 1 are refused.
    void SetBounceTime(int ms) override;
    int GetBounceTime() override { return bounce_time_; }
    // Negative values are refused.
    void SetOverscroll(int pixels) override;
    int GetOverscroll() override { return overscroll_; }
    BOOL IsBouncingBack() override { return bouncing_ && !stopped_; }

private:
    double PositionAt(DWORD t) const;
    double End() const { return double(content_) - double(view_); }
    BOOL FreeStep(int* position);
    BOOL SpringBackStep(int* position);
    void StartSpringBack(int from);

    ScrollTracker* owner_;
    double velocity_ = 0.0;
    double friction_;
    double stop_speed_ = kStopSpeed;
    double speed_cap_;
    DWORD start_tick_ = 0;
    DWORD last_step_time_ = 0;
    int bounce_time_ = kBounceTime;
    int overscroll_ = kOverscroll;
    BOOL bouncing_ = FALSE;
    BOOL stopped_ = FALSE;
};

// Truncates towards zero, saturating at the int range; NaN gives 0.
int TruncateToInt(double value);

}  // namespace qorscroll
