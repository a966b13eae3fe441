// What the engine tests share: a clock they set by hand, a recorder of events, strokes of pen
// samples, and a message pump that waits for a condition without sleeping.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "scroll_instance.h"

namespace scrolltest {

// The engine's tick source while a ScrollFixture runs.
void SetNow(DWORD tick);
DWORD NowTick();

struct Event {
    int event;
    int direction;
    int a;
    int b;
    bool operator==(const Event&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Event& e);

struct Recorder {
    std::vector<Event> events;
    static int Proc(int event, int direction, int a, int b, DWORD_PTR user);
    DWORD_PTR user() { return reinterpret_cast<DWORD_PTR>(this); }
};

// One pen operation of a stroke at a tick (relative to the stroke's start).
enum class Pen { kDown, kMove, kUp };
struct PenSample {
    Pen pen;
    DWORD t;
    int y;
};
constexpr int kStrokeX = 50;

// Feeds the stroke at its ticks from `start`, x kStrokeX.
void Feed(IQorScroll* scroll, const std::vector<PenSample>& stroke, DWORD start = 1000);

// A stroke of n samples from y0 in steps of dy, dt ms apart: down, moves, up.
std::vector<PenSample> Straight(int n, int y0, int dy, DWORD dt);

// Dispatches this thread's messages until done() answers true; false when `limitMs` of real time
// passed first (a thread timer ends the wait, so a lost event fails instead of hanging).
bool PumpUntil(const std::function<bool()>& done, UINT limitMs = 5000);

// Clock and module state reset for every test; objects with given settings.
class ScrollFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<qorscroll::ScrollInstance> Make(const qorscroll::ScrollSettings& settings);
    // The large screen's defaults (480x640).
    std::unique_ptr<qorscroll::ScrollInstance> Make();
};

}  // namespace scrolltest
