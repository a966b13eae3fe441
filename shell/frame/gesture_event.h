// GestureEvent: the shell's one touch tracker. It keeps the last samples of a pen stroke and
// classifies the stroke at pen-up into a tap, a move or a flick (the gesture kinds below), and it
// computes the positions of a flick's glide and of the spring-back of a list dragged past its end,
// both from the elapsed time, not from the number of steps.
#pragma once

#include <windows.h>

// Gesture kinds answered by GestureEvent::PenUp. Up means towards smaller y.
enum GestureKind : int {
    kGestureTap = 0,
    kGestureFlickUp = 2,  // quick: the stroke lasted 300 ms or less
    kGestureFlickDown = 3,
    kGestureFlickLeft = 4,
    kGestureFlickRight = 5,
    kGestureSlowFlickUp = 7,  // slow: the stroke lasted longer
    kGestureSlowFlickDown = 8,
    kGestureSlowFlickLeft = 9,
    kGestureSlowFlickRight = 10,
    kGestureMoveUp = 17,  // moved, no flick
    kGestureMoveDown = 18,
    kGestureMoveLeft = 19,
    kGestureMoveRight = 20,
};

inline bool IsVerticalFlick(int kind) {
    return kind == kGestureFlickUp || kind == kGestureFlickDown || kind == kGestureSlowFlickUp ||
           kind == kGestureSlowFlickDown;
}

// Flick speed K in pixels per millisecond (210 scaled pixels in 600 ms), and the slope limit of a
// horizontal flick, tan(18 degrees). Computed once.
double GetFlickSpeed();
double GetFlickSlopeLimit();

// Quarter sine in steps of one degree (0 to 90), times 10000: the ease-out of glides and returns.
extern const int kQuarterSine[91];

class GestureEvent {
public:
    static constexpr int kSamples = 9;

    GestureEvent();
    ~GestureEvent();
    GestureEvent(const GestureEvent&) = delete;
    GestureEvent& operator=(const GestureEvent&) = delete;

    // Starts a stroke at (x, y). The flag is accepted for the callers that pass it; nothing
    // depends on it.
    void PenDown(int x, int y, BOOL flag);
    // Records a sample; *distance (when given) receives the larger of the stroke's horizontal and
    // vertical distance from its first point. 0.
    int PenMove(int x, int y, int* distance);
    // Records the last sample, classifies the stroke, resets the stroke and the flick; the kind.
    int PenUp(int x, int y);
    void Reset();
    int GetGestureKind() const { return kind_; }

    // One step of a flick of `kind` from `position` within [minimum, maximum]; true while it goes on.
    BOOL GetNextFlickPos(int position, int* next, int minimum, int maximum, int kind);
    void ResetFlick();
    // One step of the return of a position outside [minimum, maximum] to the bound it passed.
    BOOL BounceBack(int position, int* next, int minimum, int maximum);

    // The millisecond clock of the pen's strokes and glides (the tracker's, the scroll worker's
    // holds); tests drive it. nullptr restores GetTickCount.
    using TickSource = DWORD (*)();
    static void SetTickSource(TickSource source);
    static DWORD Now();

private:
    struct Sample {
        int x = 0;
        int y = 0;
        DWORD tick = 0;
    };

    void AddSample(int x, int y);
    int Classify(DWORD duration) const;
    void ClearStroke();
    void ClearFlickLocked();

    Sample samples_[kSamples];
    int writeIndex_ = 0;
    int sampleCount_ = 0;
    bool wrapped_ = false;
    int kind_ = kGestureTap;
    POINT reference_ = {};
    POINT last_ = {};
    DWORD penDownTick_ = 0;
    DWORD penUpTick_ = 0;

    // Flick state, under lock_: the worker thread steps it while the pen handlers reset it.
    CRITICAL_SECTION lock_;
    DWORD flickStartTick_ = 0;
    DWORD flickLastTick_ = 0;
    int flickTarget_ = 0;
    int flickStart_ = 0;
    int flickDirection_ = 0;  // +1 or -1; 0 before the first step
    bool bouncing_ = false;
    bool far_ = false;
    bool flickContinues_ = true;

    // Spring-back state.
    bool returnReady_ = true;
    bool returning_ = false;
    int returnDuration_ = 0;
    int returnStart_ = 0;
    int returnDistance_ = 0;
    DWORD returnStartTick_ = 0;
};

// The global tracker, built on first use.
GestureEvent* GetGestureEvent();
