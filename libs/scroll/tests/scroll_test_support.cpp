/*
 * Gives the engine tests a clock, an event log, scripted pen strokes and a message pump. SetUp
 * makes g_now the engine's tick source, so its time stands still until a test calls SetNow or
 * Feed, and TearDown takes the source away again. Feed sets the clock before each pen call, and
 * events come back through Recorder::Proc, whose user value must be the Recorder's address. Timers
 * still fire in real time, so a hold test needs both SetNow and PumpUntil.
 */
#include <gtest/gtest.h>

#include "scroll_test_support.h"

#include "scroll_clock.h"

namespace scrolltest {

namespace {
DWORD g_now = 0;
DWORD FakeTickCount() {
    return g_now;
}

bool g_pump_expired = false;
void CALLBACK PumpLimitExpired(HWND, UINT, UINT_PTR, DWORD) {
    g_pump_expired = true;
}
}  // namespace

void SetNow(DWORD tick) {
    g_now = tick;
}
DWORD NowTick() {
    return g_now;
}

std::ostream& operator<<(std::ostream& out, const Event& e) {
    return out << "{" << e.event << ", " << e.direction << ", " << e.a << ", " << e.b << "}";
}

int Recorder::Proc(int event, int direction, int a, int b, DWORD_PTR user) {
    reinterpret_cast<Recorder*>(user)->events.push_back(Event{event, direction, a, b});
    return 0;
}

void Feed(IQorScroll* scroll, const std::vector<PenSample>& stroke, DWORD start) {
    for (const PenSample& s : stroke) {
        SetNow(start + s.t);
        const POINT point{kStrokeX, s.y};
        switch (s.pen) {
            case Pen::kDown:
                scroll->OnPenDown(&point);
                break;
            case Pen::kMove:
                scroll->OnPenMove(&point);
                break;
            case Pen::kUp:
                scroll->OnPenUp(&point);
                break;
        }
    }
}

std::vector<PenSample> Straight(int n, int y0, int dy, DWORD dt) {
    std::vector<PenSample> stroke;
    for (int i = 0; i < n; ++i) {
        // The first sample is tested first, so n = 1 gives a lone pen-down. Straight(3, 100, -10,
        // 20) gives down at tick 0 and y 100, a move at 20 and 90, and up at 40 and 80.
        const Pen pen = i == 0 ? Pen::kDown : (i == n - 1 ? Pen::kUp : Pen::kMove);
        stroke.push_back({pen, DWORD(i) * dt, y0 + i * dy});
    }
    return stroke;
}

bool PumpUntil(const std::function<bool()>& done, UINT limitMs) {
    g_pump_expired = false;
    const UINT_PTR limit = SetTimer(nullptr, 0, limitMs, &PumpLimitExpired);
    MSG msg;
    while (!done() && !g_pump_expired && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    KillTimer(nullptr, limit);
    return done();
}

void ScrollFixture::SetUp() {
    // The same tick as Feed's default start.
    g_now = 1000;
    qorscroll::SetTickSource(&FakeTickCount);
    qorscroll::ScrollTracker::ResetModuleState();
}

void ScrollFixture::TearDown() {
    qorscroll::SetTickSource(nullptr);
}

std::unique_ptr<qorscroll::ScrollInstance> ScrollFixture::Make(const qorscroll::ScrollSettings& settings) {
    return std::make_unique<qorscroll::ScrollInstance>(settings);
}

std::unique_ptr<qorscroll::ScrollInstance> ScrollFixture::Make() {
    return Make(qorscroll::DefaultSettings(480, 640));
}

}  // namespace scrolltest
