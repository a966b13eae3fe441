// Queues, sent messages between threads, timers and the paint cycle.
#include <atomic>
#include <thread>

#include "handset/host/user.h"
#include "user_test_support.h"

namespace {
using namespace user_test;

// Each wParam numbers its post, 1 to 5, so the checks can tell the messages apart. Taking WM_APP
// first leaves 1, 2, 3, 4. The filter on a then takes 1 and 3, the thread filter takes 4, and the
// unfiltered read gets 2, which nothing before it removed.
TEST(Queue, PeekMessageFiltersByRangeAndWindowAndCanLeaveMessages) {
    HWND a = MakeWindow(WS_POPUP, 0, 0, 10, 10);
    HWND b = MakeWindow(WS_POPUP, 0, 0, 10, 10);
    HWND c = MakeWindow(WS_CHILD, 0, 0, 5, 5, a, 1);
    Drain();
    PostMessageW(a, WM_USER + 1, 1, 0);
    PostMessageW(b, WM_USER + 2, 2, 0);
    PostMessageW(c, WM_USER + 3, 3, 0);
    PostThreadMessageW(GetCurrentThreadId(), WM_USER + 4, 4, 0);
    PostMessageW(a, WM_APP, 5, 0);
    MSG m;
    // The range filter passes over WM_USER + 1 at the head of the queue and stops at the first
    // message inside the range.
    ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_USER + 2, WM_USER + 3, PM_NOREMOVE));
    EXPECT_EQ(m.message, UINT(WM_USER + 2));
    ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_USER + 2, WM_USER + 3, PM_NOREMOVE));  // still there
    EXPECT_EQ(m.hwnd, b);
    ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_APP, WM_APP, PM_REMOVE));  // taken from behind the others
    EXPECT_EQ(m.wParam, 5u);
    // A window filter takes its children's messages too.
    ASSERT_TRUE(PeekMessageW(&m, a, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, UINT(WM_USER + 1));
    ASSERT_TRUE(PeekMessageW(&m, a, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.hwnd, c);
    // Messages 2 and 4 are still queued here, but b is no child of a and a thread message has no
    // window, so neither matches.
    EXPECT_FALSE(PeekMessageW(&m, a, 0, 0, PM_REMOVE));
    // (HWND)-1 takes only messages for the thread itself.
    ASSERT_TRUE(PeekMessageW(&m, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, UINT(WM_USER + 4));
    EXPECT_EQ(m.hwnd, nullptr);
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, UINT(WM_USER + 2));
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    // A bad window handle and an empty queue both return FALSE. The error code tells them apart,
    // so it is cleared first.
    SetLastError(0);
    EXPECT_FALSE(PeekMessageW(&m, reinterpret_cast<HWND>(0x12340), 0, 0, PM_REMOVE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
}

TEST(Queue, QuitEndsGetMessageAfterWhatWasPosted) {
    HWND a = MakeWindow(WS_POPUP, 0, 0, 10, 10);
    const DWORD me = GetCurrentThreadId();
    PostMessageW(a, WM_USER, 0, 0);
    // Posted after WM_USER, the quit must not overtake it. The 3 comes back as the wParam of
    // WM_QUIT.
    PostQuitMessage(3);
    MSG m;
    EXPECT_EQ(GetMessageW(&m, nullptr, 0, 0), TRUE);
    EXPECT_EQ(m.message, UINT(WM_USER));
    EXPECT_EQ(GetMessageW(&m, nullptr, 0, 0), FALSE);
    EXPECT_EQ(m.message, UINT(WM_QUIT));
    EXPECT_EQ(m.wParam, 3u);
    // A message from another thread wakes a thread that waits in GetMessage.
    std::thread poster([me] { PostThreadMessageW(me, WM_USER + 9, 9, 0); });
    // The quit was used up by the read before, so the loop can go on. This holds whether the post
    // arrives before the call or while it waits.
    EXPECT_EQ(GetMessageW(&m, nullptr, 0, 0), TRUE);
    EXPECT_EQ(m.message, UINT(WM_USER + 9));
    poster.join();
    // No thread has this id, so the post has no queue to go to and must fail with an error of its
    // own.
    EXPECT_FALSE(PostThreadMessageW(0x7FFFFFF0, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_THREAD_ID));
}

TEST(Queue, MsgWaitForMultipleObjectsWaitsForTheQueueToo) {
    MSG m;
    // This must come before the poster starts: in Win32 a thread gets its queue on its first
    // message call, and a post to a thread without one fails.
    PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);  // the thread has a queue
    const DWORD me = GetCurrentThreadId();
    // Auto-reset and initially unset: the wait that SetEvent satisfies also resets it, so the
    // timer wait at the end cannot be answered by the event.
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::thread poster([me] { PostThreadMessageW(me, WM_USER, 0, 0); });
    // With one handle, WAIT_OBJECT_0 means the event and WAIT_OBJECT_0 + 1 the queue. The ten
    // second limit turns a missed wake-up into a failure instead of a hang.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 10000, QS_POSTMESSAGE), WAIT_OBJECT_0 + 1);
    poster.join();
    // Seen once, the message no longer counts as new, unless the caller asks what is there.
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_POSTMESSAGE), DWORD(WAIT_TIMEOUT));
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &event, 0, QS_POSTMESSAGE, MWMO_INPUTAVAILABLE),
              WAIT_OBJECT_0 + 1);
    // Takes the message out, so that the QS_ALLINPUT wait below is answered by the event and not
    // by the queue.
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    SetEvent(event);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 10000, QS_ALLINPUT), WAIT_OBJECT_0);
    // A timer wakes the wait when it is due.
    UINT_PTR timer = SetTimer(nullptr, 0, 20, nullptr);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 10000, QS_TIMER), WAIT_OBJECT_0 + 1);
    ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
    EXPECT_EQ(m.wParam, timer);
    CloseHandle(event);
}

// A window on a thread of its own, with a message loop.
class WorkerWindow {
public:
    // Returns once the window exists. The thread stores hwnd_ before it sets the event, so hwnd()
    // can be read from the creating thread without a lock. The window is made on the worker thread
    // because a window's messages go to the thread that created it.
    explicit WorkerWindow(WNDPROC proc) {
        HANDLE ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        thread_ = std::thread([this, proc, ready] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = proc;
            wc.lpszClassName = L"UserWorker";
            RegisterClassW(&wc);
            hwnd_ = CreateWindowExW(0, L"UserWorker", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                    nullptr);
            SetEvent(ready);
            MSG m;
            while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
        });
        // The event is local to the constructor, so it may be closed only after this wait, when
        // the thread has finished with it.
        WaitForSingleObject(ready, INFINITE);
        CloseHandle(ready);
    }
    // The posted WM_CLOSE reaches DefWindowProcW, which destroys the window on its own thread. The
    // join returns only if the window procedure answers WM_DESTROY with PostQuitMessage, as
    // WorkerProc does; otherwise the loop never ends.
    ~WorkerWindow() {
        PostMessageW(hwnd_, WM_CLOSE, 0, 0);
        thread_.join();
    }
    HWND hwnd() const { return hwnd_; }

private:
    std::thread thread_;
    // The initializer runs before the constructor's body starts the thread, so it cannot overwrite
    // the handle the thread stores.
    HWND hwnd_ = nullptr;
};

// These are set by the test before the worker starts: the window that WorkerProc sends back to,
// and the event that holds it inside WM_USER + 3.
HWND g_caller;
HANDLE g_release;
// Atomic because the worker thread writes it and the test thread reads it.
std::atomic<bool> g_inSend{false};

LRESULT CALLBACK WorkerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_USER + 1:
            g_inSend = InSendMessage();
            // The test thread is blocked in its own SendMessageW at this point, so this nested
            // send completes only if that wait also serves incoming sent messages. Otherwise the
            // two threads would wait for each other.
            return SendMessageW(g_caller, WM_USER + 2, wParam, 0) + 1;
        case WM_USER + 3:
            // Answers at once, then goes on working while the sender already has the answer.
            ReplyMessage(77);
            // The test sets this event only after its send has returned. Without the early reply,
            // neither thread could go on.
            WaitForSingleObject(g_release, INFINITE);
            return 5;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

// WM_USER + 1 with 20 goes to the worker, which sends WM_USER + 2 back. The handler here doubles
// it to 40 and the worker adds 1, giving 41.
TEST(Sending, BetweenThreadsTheSenderAnswersWhatComesBackMeanwhile) {
    g_caller = MakeWindow(WS_POPUP, 0, 0, 10, 10);
    g_release = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    OnMessage() = [](HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT* result) {
        if (msg != WM_USER + 2) return false;
        EXPECT_TRUE(InSendMessage());  // sent by the other thread while this one waits
        *result = LRESULT(wParam * 2);
        return true;
    };
    WorkerWindow worker(WorkerProc);
    EXPECT_FALSE(InSendMessage());
    EXPECT_EQ(SendMessageW(worker.hwnd(), WM_USER + 1, 20, 0), 41);
    EXPECT_TRUE(g_inSend.load());
    EXPECT_EQ(SendMessageW(worker.hwnd(), WM_USER + 3, 0, 0), 77);
    SetEvent(g_release);
    // Only the window's own thread may destroy it.
    EXPECT_FALSE(DestroyWindow(worker.hwnd()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    CloseHandle(g_release);
}

TEST(Sending, ASendToAThreadThatEndsReturns) {
    HWND hwnd = nullptr;
    HANDLE made = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE end = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::thread t([&] {
        hwnd = MakeWindow(WS_POPUP, 0, 0, 10, 10);
        SetEvent(made);
        WaitForSingleObject(end, INFINITE);  // never reads its queue
    });
    WaitForSingleObject(made, INFINITE);
    std::thread ender([end] { SetEvent(end); });
    // Whether the thread ends before or during the send, the send comes back with nothing.
    EXPECT_EQ(SendMessageW(hwnd, WM_USER, 0, 0), 0);
    ender.join();
    // The join comes before the IsWindow check, so the thread has really ended by then.
    t.join();
    EXPECT_FALSE(IsWindow(hwnd));  // a thread's windows end with it
    CloseHandle(made);
    CloseHandle(end);
}

TEST(Timers, AWindowTimerComesToItsWindowOneAtATime) {
    HWND a = MakeWindow(WS_POPUP, 0, 0, 10, 10);
    EXPECT_EQ(SetTimer(a, 5, 100, nullptr), 5u);
    MSG m;
    ASSERT_TRUE(GetMessageW(&m, nullptr, WM_TIMER, WM_TIMER));
    EXPECT_EQ(m.hwnd, a);
    EXPECT_EQ(m.wParam, 5u);
    DispatchMessageW(&m);
    // Set without a procedure, the timer's message is dispatched to the window, where
    // RecordingProc logs it.
    EXPECT_EQ(Received(a, WM_TIMER).size(), 1u);
    // Read, it is due again only an interval later.
    EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE));
    // Set again with the same id, it keeps one timer with the new interval.
    SetTimer(a, 5, 100000, nullptr);
    EXPECT_EQ(SetTimer(a, 5, 10, nullptr), 5u);
    ASSERT_TRUE(GetMessageW(&m, a, WM_TIMER, WM_TIMER));
    EXPECT_TRUE(KillTimer(a, 5));
    // The second kill finds nothing, which shows that setting id 5 again replaced the timer
    // instead of adding another.
    EXPECT_FALSE(KillTimer(a, 5));
    EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE));
}

std::vector<std::pair<HWND, UINT_PTR>> g_ticks;
void CALLBACK Tick(HWND hwnd, UINT msg, UINT_PTR id, DWORD) {
    EXPECT_EQ(msg, UINT(WM_TIMER));
    g_ticks.emplace_back(hwnd, id);
}
// Its address is posted as the lParam of a WM_TIMER, where a timer procedure would stand. Being
// called at all fails the test.
void CALLBACK NotATimer(HWND, UINT, UINT_PTR, DWORD) {
    ADD_FAILURE() << "called through a forged WM_TIMER";
}

TEST(Timers, TimerProceduresRunWhenTheirMessageIsDispatched) {
    HWND a = MakeWindow(WS_POPUP, 0, 0, 10, 10);
    // Without a window the requested id 0 is not used; the system picks a nonzero one and returns
    // it.
    UINT_PTR id = SetTimer(nullptr, 0, 10, Tick);
    ASSERT_NE(id, 0u);
    MSG m;
    ASSERT_TRUE(GetMessageW(&m, nullptr, WM_TIMER, WM_TIMER));
    EXPECT_EQ(m.hwnd, nullptr);
    EXPECT_EQ(m.wParam, id);
    DispatchMessageW(&m);
    ASSERT_EQ(g_ticks.size(), 1u);
    EXPECT_EQ(g_ticks[0], std::make_pair(HWND(nullptr), id));
    EXPECT_TRUE(KillTimer(nullptr, id));

    SetTimer(a, 9, 10, Tick);
    ASSERT_TRUE(GetMessageW(&m, nullptr, WM_TIMER, WM_TIMER));
    DispatchMessageW(&m);
    ASSERT_EQ(g_ticks.size(), 2u);
    EXPECT_EQ(g_ticks[1], std::make_pair(a, UINT_PTR(9)));
    EXPECT_TRUE(Received(a, WM_TIMER).empty());  // the procedure took it
    // Timer 9 must be gone before the post below, so that the message names a timer that no longer
    // exists.
    KillTimer(a, 9);

    // Only procedures of timers that exist are called, whatever a message says.
    PostMessageW(a, WM_TIMER, 9, reinterpret_cast<LPARAM>(&NotATimer));
    Drain();
}

struct Painted {
    RECT rect;
    BOOL erase;
};
std::vector<Painted> g_painted;

TEST(Paint, InvalidationsAddUpToOnePaintAfterTheOtherMessages) {
    HWND a = MakeWindow(WS_POPUP | WS_VISIBLE, 0, 60, 200, 200);
    // BeginPaint clears the update region. A handler that answered WM_PAINT without it would leave
    // the region pending, and Drain would keep getting paint messages.
    OnMessage() = [](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT* result) {
        if (msg != WM_PAINT) return false;
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        g_painted.push_back(Painted{ps.rcPaint, ps.fErase});
        EndPaint(hwnd, &ps);
        *result = 0;
        return true;
    };
    Drain();
    RECT all{0, 0, 200, 200};
    ASSERT_EQ(g_painted.size(), 1u);  // shown, it painted once, all of it
    EXPECT_TRUE(EqualRect(&g_painted[0].rect, &all));
    g_painted.clear();

    RECT first{10, 10, 20, 20}, second{50, 40, 60, 70};
    InvalidateRect(a, &first, FALSE);
    InvalidateRect(a, &second, TRUE);
    RECT update;
    ASSERT_TRUE(GetUpdateRect(a, &update, FALSE));
    // The bounding box of both rectangles: left and top are the smaller values, 10 and 10, right
    // and bottom the larger, 60 and 70.
    RECT both{10, 10, 60, 70};
    EXPECT_TRUE(EqualRect(&update, &both));
    // Posted after the invalidations but read before WM_PAINT, which is handed out when nothing
    // else is waiting.
    PostMessageW(a, WM_USER, 0, 0);
    MSG m;
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, UINT(WM_USER));
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, UINT(WM_PAINT));
    DispatchMessageW(&m);
    ASSERT_EQ(g_painted.size(), 1u);
    EXPECT_TRUE(EqualRect(&g_painted[0].rect, &both));
    // Only the second invalidation asked for erasing, yet the combined paint carries the request.
    EXPECT_TRUE(g_painted[0].erase);  // nobody could erase without a drawing module
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(GetUpdateRect(a, nullptr, FALSE));

    // UpdateWindow paints at once, without the queue.
    g_painted.clear();
    InvalidateRect(a, nullptr, FALSE);
    EXPECT_TRUE(UpdateWindow(a));
    ASSERT_EQ(g_painted.size(), 1u);
    EXPECT_TRUE(EqualRect(&g_painted[0].rect, &all));
    EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    InvalidateRect(a, &first, FALSE);
    ValidateRect(a, nullptr);
    EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));

    // What a window hid, the window below it paints again.
    HWND cover = MakeWindow(WS_POPUP | WS_VISIBLE, 20, 80, 50, 50);
    Drain();
    g_painted.clear();
    ShowWindow(cover, SW_HIDE);
    ASSERT_TRUE(GetUpdateRect(a, &update, FALSE));
    // The cover's screen position 20, 80 less the window's 0, 60 gives 20, 20 in client
    // coordinates, and its size of 50 gives 70, 70.
    RECT uncovered{20, 20, 70, 70};
    EXPECT_TRUE(EqualRect(&update, &uncovered));
    // Paints the uncovered part first, so that a pending paint of this window cannot be found by
    // the peek below.
    Drain();
    // Hidden, a window does not paint.
    InvalidateRect(cover, nullptr, TRUE);
    EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
}

// A stand-in for the drawing module: what the window system asks of it.
struct DcCalls {
    std::vector<std::pair<hs::user::DcKind, RECT>> acquired;
    std::vector<HDC> released;
    std::vector<std::pair<RECT, HBRUSH>> filled;
} g_dc;
HDC const kFakeDc = reinterpret_cast<HDC>(0xD0);

TEST(Paint, DeviceContextsComeFromTheDrawingModule) {
    hs::user::WindowDcHooks hooks;
    hooks.acquire = [](HWND, hs::user::DcKind kind, const RECT* clip) {
        // A missing clip is recorded as all -1, which no real clip in this test equals.
        g_dc.acquired.emplace_back(kind, clip ? *clip : RECT{-1, -1, -1, -1});
        return kFakeDc;
    };
    hooks.release = [](HWND, HDC hdc) {
        g_dc.released.push_back(hdc);
        return 1;
    };
    hooks.fillBackground = [](HDC, const RECT* rect, HBRUSH brush) {
        g_dc.filled.emplace_back(*rect, brush);
        return TRUE;
    };
    hs::user::SetWindowDcHooks(hooks);
    WNDCLASSW wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(6);  // COLOR_WINDOW + 1
    wc.lpszClassName = L"UserBrushed";
    ASSERT_NE(RegisterClassW(&wc), 0);
    HWND a = CreateWindowExW(0, L"UserBrushed", L"", WS_POPUP | WS_VISIBLE, 0, 60, 100, 80, nullptr, nullptr,
                             nullptr, nullptr);
    Drain();
    // Forgets what showing the window caused, so the counts below belong to the one invalidation.
    g_dc = DcCalls{};
    Log().clear();
    RECT part{10, 20, 30, 40};
    InvalidateRect(a, &part, TRUE);
    PAINTSTRUCT ps;
    // Called directly, with no WM_PAINT read. It acquires the context, then sends WM_ERASEBKGND,
    // which RecordingProc logs and passes on to DefWindowProcW.
    EXPECT_EQ(BeginPaint(a, &ps), kFakeDc);
    EXPECT_TRUE(EqualRect(&ps.rcPaint, &part));
    EXPECT_FALSE(ps.fErase);  // the default procedure erased with the class brush
    ASSERT_EQ(g_dc.acquired.size(), 1u);
    EXPECT_EQ(g_dc.acquired[0].first, hs::user::DcKind::Paint);
    EXPECT_TRUE(EqualRect(&g_dc.acquired[0].second, &part));
    ASSERT_EQ(g_dc.filled.size(), 1u);
    EXPECT_EQ(g_dc.filled[0].second, reinterpret_cast<HBRUSH>(6));
    EXPECT_EQ(Received(a, WM_ERASEBKGND).size(), 1u);
    EndPaint(a, &ps);
    EXPECT_EQ(g_dc.released, std::vector<HDC>{kFakeDc});

    EXPECT_EQ(GetDC(a), kFakeDc);
    EXPECT_EQ(GetWindowDC(a), kFakeDc);
    EXPECT_EQ(ReleaseDC(a, kFakeDc), 1);
    // Entry 0 is still the one from BeginPaint, so GetDC and GetWindowDC are entries 1 and 2.
    EXPECT_EQ(g_dc.acquired[1].first, hs::user::DcKind::Client);
    EXPECT_EQ(g_dc.acquired[2].first, hs::user::DcKind::Window);
    // The hook returns kFakeDc for whatever window it is given, so a null here shows that the bad
    // handle was refused before the hook's answer counted.
    EXPECT_EQ(GetDC(reinterpret_cast<HWND>(0x12340)), nullptr);
}

}  // namespace
