/*
 * Turns pen samples into a gesture kind and computes where a list glides after a flick or springs
 * back after being dragged too far. PenDown, PenMove and PenUp feed a ring of nine timed samples;
 * PenUp classifies them, then clears the stroke and the flick state. GetNextFlickPos and
 * BounceBack are stepping functions that expect each answered position back in the next call until
 * they return FALSE. Apart from fixed first steps and the flick's closing bounce, positions follow
 * the clock, so late calls skip ahead instead of slowing the motion.
 */
#include "frame/gesture_event.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "frame/dpi.h"

const int kQuarterSine[91] = {0,    170,  340,  520,  690,  870,  1040, 1210, 1390, 1560, 1730, 1900, 2070,
                              2240, 2410, 2580, 2750, 2920, 3090, 3250, 3420, 3580, 3740, 3900, 4060, 4220,
                              4380, 4530, 4690, 4840, 4990, 5150, 5290, 5440, 5590, 5730, 5870, 6010, 6150,
                              6290, 6420, 6560, 6690, 6810, 6940, 7070, 7190, 7310, 7430, 7540, 7660, 7770,
                              7880, 7980, 8090, 8190, 8290, 8380, 8480, 8570, 8660, 8740, 8820, 8910, 8980,
                              9060, 9130, 9200, 9270, 9330, 9390, 9450, 9510, 9560, 9610, 9650, 9700, 9740,
                              9780, 9810, 9848, 9877, 9903, 9926, 9945, 9962, 9976, 9986, 9994, 9998, 10000};

namespace {

// A stroke whose newest samples span this long or more is not a flick.
constexpr int kFlickWindowMs = 310;
// A flick whose whole stroke lasted longer than this is a slow one.
constexpr DWORD kQuickStrokeMs = 300;
// Minimum flick speed per scaled pixel, in pixels per millisecond.
constexpr double kFlickMinSpeed = 0.13;
// Glide: S(210) at speed K for 600 ms, then S(50) eased out over 600 ms more.
constexpr int kGlideRun = 210;
constexpr int kGlideEase = 50;
constexpr int kGlideRunMs = 600;
constexpr int kGlideEndMs = 1200;
constexpr int kFirstStep = 10;
constexpr int kNearEndMargin = 40;
constexpr int kBounceStep = 8;
// Spring-back: 200 ms per S(204) of distance.
constexpr int kReturnMsPerRun = 200;
constexpr int kReturnRun = 204;
constexpr int kMoveThreshold = 10;

GestureEvent::TickSource g_tickSource = nullptr;

int SV(int n) {
    return ScaleByDpi(n, GetVerticalDpi());
}
int SH(int n) {
    return ScaleByDpi(n, GetHorizontalDpi());
}

}  // namespace

double GetFlickSpeed() {
    // The divisor has to agree with kGlideRunMs: at 600 ms the straight run must have covered
    // S(210), where the eased part takes over, or the glide would jump. The static keeps the scale
    // of the first call.
    static const double speed = SV(kGlideRun) / 600.0;
    return speed;
}

double GetFlickSlopeLimit() {
    static const double limit = std::tan(0.31415926535);
    return limit;
}

GestureEvent* GetGestureEvent() {
    static GestureEvent tracker;
    return &tracker;
}

GestureEvent::GestureEvent() {
    InitializeCriticalSection(&lock_);
}

GestureEvent::~GestureEvent() {
    DeleteCriticalSection(&lock_);
}

void GestureEvent::SetTickSource(TickSource source) {
    g_tickSource = source;
}

DWORD GestureEvent::Now() {
    return g_tickSource != nullptr ? g_tickSource() : GetTickCount();
}

void GestureEvent::ClearStroke() {
    writeIndex_ = 0;
    sampleCount_ = 0;
    wrapped_ = false;
}

void GestureEvent::AddSample(int x, int y) {
    DWORD now = Now();
    if (sampleCount_ == 0) {
        penDownTick_ = now;
        reference_ = {x, y};
    }
    samples_[writeIndex_] = {x, y, now};
    writeIndex_ = (writeIndex_ + 1) % kSamples;
    // Back at slot 0 the ring is full; from then on the slot about to be written holds the oldest
    // sample.
    if (writeIndex_ == 0) wrapped_ = true;
    ++sampleCount_;
    last_ = {x, y};
}

void GestureEvent::PenDown(int x, int y, BOOL) {
    ClearStroke();
    kind_ = kGestureTap;
    reference_ = {};
    last_ = {};
    penDownTick_ = 0;
    penUpTick_ = 0;
    returnReady_ = true;
    returning_ = false;
    AddSample(x, y);
}

int GestureEvent::PenMove(int x, int y, int* distance) {
    AddSample(x, y);
    if (distance != nullptr) *distance = std::max(std::abs(x - reference_.x), std::abs(y - reference_.y));
    return 0;
}

int GestureEvent::PenUp(int x, int y) {
    AddSample(x, y);
    penUpTick_ = Now();
    // Classification has to come before ClearStroke, which empties the ring it reads. The unsigned
    // difference stays right when the millisecond counter wraps to zero during the stroke.
    kind_ = Classify(penUpTick_ - penDownTick_);
    ClearStroke();
    ResetFlick();
    return kind_;
}

void GestureEvent::Reset() {
    ClearStroke();
}

int GestureEvent::Classify(DWORD duration) const {
    if (sampleCount_ == 0) return kGestureTap;
    const Sample& oldest = wrapped_ ? samples_[writeIndex_] : samples_[0];
    const Sample& newest = samples_[writeIndex_ == 0 ? kSamples - 1 : writeIndex_ - 1];
    const int dx = newest.x - oldest.x;
    const int dy = newest.y - oldest.y;
    const int dt = int(newest.tick - oldest.tick);
    // Speed is measured over the retained samples, but slowness over the whole stroke. With S(1) =
    // 1, a drag of 800 ms whose last samples rise 60 pixels in 100 ms runs at 0.6, above 0.13, and
    // becomes a slow flick up.
    const bool slow = duration > kQuickStrokeMs;
    // Samples that share one tick give no speed and dt would be a zero divisor, so such a stroke
    // can only be a move or a tap.
    if (dt != 0) {
        if (std::abs(dy) >= std::abs(dx) && double(std::abs(dy)) / dt > kFlickMinSpeed * SV(1) &&
            dt < kFlickWindowMs) {
            if (dy > 0) return slow ? kGestureSlowFlickDown : kGestureFlickDown;
            return slow ? kGestureSlowFlickUp : kGestureFlickUp;
        }
        // The slope is a real ratio, so that a stroke steeper than 18 degrees is never horizontal.
        if (dx != 0 && std::fabs(double(dy) / dx) <= GetFlickSlopeLimit() &&
            double(std::abs(dx)) / dt > kFlickMinSpeed * SH(1) && dt < kFlickWindowMs) {
            if (dx > 0) return slow ? kGestureSlowFlickRight : kGestureFlickRight;
            return slow ? kGestureSlowFlickLeft : kGestureFlickLeft;
        }
    }
    // Without a flick, the distance from the first point decides. At scale 1 a stroke of 100
    // across and 50 down has slope 0.5, too flat for a vertical flick and too steep for a
    // horizontal one, so however fast it is, it ends here as a move right.
    const int mx = newest.x - reference_.x;
    const int my = newest.y - reference_.y;
    if (std::abs(my) < std::abs(mx) && std::abs(mx) > SH(kMoveThreshold))
        return mx > 0 ? kGestureMoveRight : kGestureMoveLeft;
    if (std::abs(my) > SV(kMoveThreshold)) return my > 0 ? kGestureMoveDown : kGestureMoveUp;
    return kGestureTap;
}

void GestureEvent::ClearFlickLocked() {
    // The caller must hold lock_. Direction 0 makes the next GetNextFlickPos call record a new
    // start.
    flickStartTick_ = 0;
    flickLastTick_ = 0;
    flickTarget_ = 0;
    flickStart_ = 0;
    flickDirection_ = 0;
    bouncing_ = false;
    far_ = false;
    flickContinues_ = true;
}

void GestureEvent::ResetFlick() {
    EnterCriticalSection(&lock_);
    ClearFlickLocked();
    LeaveCriticalSection(&lock_);
}

BOOL GestureEvent::GetNextFlickPos(int position, int* next, int minimum, int maximum, int kind) {
    EnterCriticalSection(&lock_);
    if (maximum == 0 || !flickContinues_ || kind < kGestureFlickUp || kind > kGestureSlowFlickRight) {
        // The flick that ended is forgotten too, so that the next one starts a new flight.
        ClearFlickLocked();
        LeaveCriticalSection(&lock_);
        if (next != nullptr) *next = position;
        return FALSE;
    }
    const DWORD now = Now();
    int result = position;
    if (flickDirection_ == 0) {
        flickStartTick_ = now;
        flickStart_ = position;
        const int run = SV(kGlideRun) + SV(kGlideEase);
        if (kind == kGestureFlickUp || kind == kGestureSlowFlickUp) {
            flickDirection_ = 1;
            // With S(n) = n and a maximum of 1000, a start at 100 is far from the end and aims at
            // 360. A start at 900 aims at 1040, 40 past the end, and then bounces back to 1000 in
            // five steps of 8.
            far_ = maximum - position > SV(kGlideRun);
            const int end = maximum + (far_ ? 0 : SV(kNearEndMargin));
            flickTarget_ = position + run < end ? position + run : end;
        } else {
            flickDirection_ = -1;
            far_ = position - minimum > SV(kGlideRun);
            const int end = minimum - (far_ ? 0 : SV(kNearEndMargin));
            flickTarget_ = position - run <= end ? end : position - run;
        }
        result = position + flickDirection_ * SV(kFirstStep);
    } else if (bouncing_) {
        if (position > maximum) {
            result = position - SV(kBounceStep);
            if (result <= maximum) {
                result = maximum;
                flickContinues_ = false;
            }
        } else if (position < minimum) {
            result = position + SV(kBounceStep);
            if (result >= minimum) {
                result = minimum;
                flickContinues_ = false;
            }
        } else {
            flickContinues_ = false;
        }
    } else {
        const int t = int(now - flickStartTick_);
        if (t <= kGlideRunMs) {
            result = flickStart_ + int(flickDirection_ * GetFlickSpeed() * t);
        } else if (t < kGlideEndMs) {
            // At t = 900 the index is 45, the table gives 7070 and the eased part is 35 of 50
            // pixels at scale 1, so the list is 245 from its start.
            const int eased =
                kQuarterSine[(t - kGlideRunMs) * 90 / (kGlideEndMs - kGlideRunMs)] * SV(kGlideEase) / 10000;
            result = flickStart_ + flickDirection_ * (SV(kGlideRun) + eased);
        } else {
            result = flickTarget_;
        }
        // The clock curve starts behind the first step; the glide never moves back against itself.
        if (flickDirection_ * (result - position) < 0) result = position;
    }
    if (!bouncing_) {
        const bool reached = flickDirection_ > 0 ? result >= flickTarget_ : result <= flickTarget_;
        if (reached) {
            result = flickTarget_;
            if (flickTarget_ > maximum || flickTarget_ < minimum)
                bouncing_ = true;
            else
                flickContinues_ = false;
        }
    }
    flickLastTick_ = now;
    LeaveCriticalSection(&lock_);
    if (next != nullptr) *next = result;
    return TRUE;
}

BOOL GestureEvent::BounceBack(int position, int* next, int minimum, int maximum) {
    if (next != nullptr) *next = position;
    // The step that lands on the bound clears returnReady_, so the call after it ends the return
    // with FALSE and rearms it.
    if (!returnReady_) {
        returnReady_ = true;
        return FALSE;
    }
    if (position >= minimum && position <= maximum) {
        returning_ = false;
        return FALSE;
    }
    const DWORD now = Now();
    int result;
    if (!returning_) {
        const int bound = position >= minimum ? maximum : minimum;
        returnStart_ = position;
        returnDistance_ = bound - position;
        // Time grows with distance: at scale 1, 102 pixels past the bound take 100 ms. Halfway, at
        // 50 ms, the table entry for 45 degrees covers 72 of them, leaving 30. A distance of 1
        // rounds down to 0 ms, which would be a zero divisor later, so that case jumps to the
        // bound at once.
        returnDuration_ = std::abs(returnDistance_) * kReturnMsPerRun / SV(kReturnRun);
        returnStartTick_ = now;
        if (returnDuration_ == 0) {
            result = bound;
            returnReady_ = false;
        } else {
            returning_ = true;
            // The first step never passes the bound.
            const int step = returnDistance_ > 0 ? SV(kFirstStep) : -SV(kFirstStep);
            result = std::abs(step) < std::abs(returnDistance_) ? position + step : bound;
        }
    } else {
        const int elapsed = int(now - returnStartTick_);
        if (elapsed < returnDuration_) {
            // Computed from the stored start, so during a return the passed position counts only
            // for the bounds check above. The product is formed before the division and fits an
            // int up to a distance of 214748.
            result = returnStart_ + kQuarterSine[elapsed * 90 / returnDuration_] * returnDistance_ / 10000;
        } else {
            result = returnStart_ + returnDistance_;
            returning_ = false;
            returnReady_ = false;
        }
    }
    if (next != nullptr) *next = result;
    return TRUE;
}
