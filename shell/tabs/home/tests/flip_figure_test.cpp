// The CPU time of one frame of a time flip at 480 x 640 (both cards flipping, 10:59 to 11:00):
// composing the nine frames of both cards and copying each onto the window, per frame. Printed,
// not judged: the goal is 2 ms.
#include <time.h>

#include <cstdio>

#include "base/shell_module.h"
#include "home_fixture.h"

namespace {

using namespace home_test;

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

TEST_F(HomeWidgetTest, AFlipFrameAt480x640TakesLittleCpu) {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.lpszClassName = L"FlipFigure";
    ASSERT_NE(RegisterClassW(&windowClass), 0);
    HWND window = CreateWindowExW(0, L"FlipFigure", L"", WS_POPUP | WS_VISIBLE, 0, 0, 480, 640, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    SetForegroundWindow(window);
    SetShellFrameWindow(window);
    HomeWidget& home = Build();
    ClockBtn& clock = home.GetClock();
    ASSERT_GT(clock.GetCardWidth(), 0) << "the flip pictures are in the image";

    const int from[4] = {1, 0, 5, 9}, to[4] = {1, 1, 0, 0};
    HDC dc = GetDC(window);
    constexpr int kRounds = 20;
    double total = 0;
    for (int round = 0; round < kRounds; ++round) {
        clock.SetFlipDigits(from, to, true, true);
        double start = ThreadCpuMs();
        ASSERT_TRUE(clock.PrepareTimeFlipFrames());
        for (int f = 1; f <= 9; ++f) clock.DrawTimeFlipFrame(dc, f);
        total += ThreadCpuMs() - start;
    }
    ReleaseDC(window, dc);
    double perFrame = total / (kRounds * 9);
    std::printf("flip frame at 480x640 (cards %dx%d): %.3f ms CPU per frame (goal 2 ms)\n",
                clock.GetCardWidth(), clock.GetCardHeight(), perFrame);
    RecordProperty("flip_frame_cpu_us", int(perFrame * 1000));
    SetShellFrameWindow(nullptr);
    DestroyWindow(window);
}

}  // namespace
