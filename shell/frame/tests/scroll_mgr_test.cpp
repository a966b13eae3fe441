// The scroll worker: a glide steps the widget's position through WM_VSCROLL to the frame window
// with the user-interface thread raised for its length, and the worker's tear-down never waits
// for a thread that waits for it.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "frame/gesture_event.h"
#include "frame/scroll_mgr.h"
#include "frame/widget.h"

namespace {

// Every reading of the clock moves it on by 100 ms, so each step of a glide is 100 ms later.
std::atomic<DWORD> g_clock{50000};
DWORD Steps() {
    return g_clock.fetch_add(100);
}

class ScrolledWidget : public Widget {
public:
    HRESULT Initialize(int) override { return S_OK; }
    bool SetProperty(int, const wchar_t*) override { return true; }
    bool OnLButtonDown(int, int) override { return false; }
    void OnKeyDown(int, LPARAM) override {}
    void OnCommand(int) override {}
    bool QueryScrollInfo(SCROLLINFO* info) override {
        info->nMin = 0;
        info->nMax = 5000;
        info->nPos = position;
        return true;
    }
    std::atomic<int> position{3000};
};

struct Frame {
    ScrolledWidget widget;
    std::vector<int> positions;
    std::vector<int> priorities;
    HANDLE sent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    bool answer = true;
    ~Frame() { CloseHandle(sent); }
};
Frame* g_frame = nullptr;

LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_VSCROLL || g_frame == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    EXPECT_EQ(lParam, 5);
    g_frame->positions.push_back(int(wParam));
    g_frame->priorities.push_back(CeGetThreadPriority(GetCurrentThread()));
    g_frame->widget.position = int(wParam);
    SetEvent(g_frame->sent);
    return g_frame->answer ? 1 : 0;
}

class ScrollMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        GestureEvent::SetTickSource(Steps);
        WNDCLASSW wc = {};
        wc.lpfnWndProc = FrameProc;
        wc.lpszClassName = L"ScrollMgrTestFrame";
        RegisterClassW(&wc);
        window_ = CreateWindowExW(0, L"ScrollMgrTestFrame", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        g_frame = &frame_;
    }
    void TearDown() override {
        g_frame = nullptr;
        DestroyWindow(window_);
        GestureEvent::SetTickSource(nullptr);
    }
    // Answers the worker's sends until the position arrives.
    void AnswerUntil(int position) {
        while (frame_.positions.empty() || frame_.positions.back() != position) {
            MSG message;
            PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
            MsgWaitForMultipleObjectsEx(0, nullptr, 5000, QS_SENDMESSAGE, MWMO_INPUTAVAILABLE);
        }
    }

    HWND window_ = nullptr;
    Frame frame_;
};

TEST_F(ScrollMgrTest, AGlideStepsThePositionWithTheThreadRaisedAndRestoresIt) {
    CScrollMgr manager;
    ASSERT_FALSE(manager.Initialize(nullptr));
    ASSERT_TRUE(manager.Initialize(window_));
    ASSERT_FALSE(manager.Initialize(window_));
    const int normal = CeGetThreadPriority(GetCurrentThread());
    ASSERT_TRUE(manager.Start(5, &frame_.widget, kGestureFlickDown));
    AnswerUntil(2480);
    manager.Deinitialize();
    // A flick down from 3000, far from the minimum: S(10) first, then 100 ms steps at K = 0.7.
    ASSERT_GE(frame_.positions.size(), 4u);
    EXPECT_EQ(frame_.positions[0], 2980);
    EXPECT_EQ(frame_.positions[1], 2930);
    EXPECT_EQ(frame_.positions.back(), 2480);  // S(260) in all
    for (int priority : frame_.priorities) EXPECT_EQ(priority, 248 + THREAD_PRIORITY_ABOVE_NORMAL);
    EXPECT_EQ(CeGetThreadPriority(GetCurrentThread()), normal);
}

TEST_F(ScrollMgrTest, AZeroAnswerOrAStopEndsTheGlide) {
    CScrollMgr manager;
    ASSERT_TRUE(manager.Initialize(window_));
    frame_.answer = false;
    ASSERT_TRUE(manager.Start(5, &frame_.widget, kGestureFlickUp));
    AnswerUntil(3020);
    manager.Deinitialize();  // joins the worker: nothing more was sent
    EXPECT_EQ(frame_.positions, std::vector<int>{3020});

    ASSERT_TRUE(manager.Initialize(window_));
    manager.Stop();
    EXPECT_TRUE(manager.IsStopRequested());
    frame_.answer = true;
    frame_.positions.clear();
    GetGestureEvent()->ResetFlick();
    ASSERT_TRUE(manager.Start(5, &frame_.widget, kGestureFlickUp));  // Start clears the request
    EXPECT_FALSE(manager.IsStopRequested());
    AnswerUntil(3540);
    EXPECT_EQ(frame_.positions.back(), 3540);  // far again: S(260) from 3020
}

TEST_F(ScrollMgrTest, TearDownAnswersTheWorkerThatWaitsForThisThread) {
    CScrollMgr manager;
    ASSERT_TRUE(manager.Initialize(window_));
    ASSERT_TRUE(manager.Start(5, &frame_.widget, kGestureFlickUp));
    // Wait until the worker is inside its WM_VSCROLL to this thread, without answering it.
    ASSERT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 5000, QS_SENDMESSAGE, MWMO_INPUTAVAILABLE),
              WAIT_OBJECT_0);
    ASSERT_TRUE(HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE);
    ASSERT_TRUE(frame_.positions.empty());
    manager.Deinitialize();
    // The pending step was answered during the tear-down and the worker ended after it.
    EXPECT_FALSE(frame_.positions.empty());
    const size_t answered = frame_.positions.size();
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    EXPECT_EQ(frame_.positions.size(), answered);
    EXPECT_FALSE(manager.IsInitialized());
}

TEST_F(ScrollMgrTest, AHeldPenIsStillAndLongEnough) {
    CScrollMgr manager;
    manager.OnPenDown(100, 200, 1000);
    struct Case {
        int x, y;
        DWORD tick;
        bool held;
    };
    // 100 ms and within S(10) = 20 pixels each way.
    for (Case c : {Case{100, 200, 1100, true}, Case{120, 180, 1500, true}, Case{100, 200, 1099, false},
                   Case{121, 200, 1200, false}, Case{100, 221, 1200, false}}) {
        EXPECT_EQ(manager.IsHeld(c.x, c.y, c.tick), c.held) << c.x << "," << c.y << " at " << c.tick;
    }
    EXPECT_TRUE(manager.IsPenDown());
    manager.StopByTouch();
    EXPECT_TRUE(manager.IsStoppedByTouch());
    manager.ClearStroke();
    EXPECT_FALSE(manager.IsPenDown());
    EXPECT_FALSE(manager.IsStoppedByTouch());
}

}  // namespace
