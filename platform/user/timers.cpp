/*
 * Keeps this process's timers in one list under g_lock, each tied to a queue number and, for
 * window timers, to a window. SetTimer and KillTimer edit the list, NextTimerDue gives the time a
 * reader may sleep until, and TakeTimer picks the timer to report. Alarm is separate: its thread
 * signals event ids at given times and does not look at the list. SetTimer checks window ownership
 * under the window system's Lock and lets go of it before it takes g_lock.
 */
#include "timers.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "handset/kernel.h"
#include "handset/host/kernel.h"
#include "processes.h"
#include "queue.h"
#include "window_table.h"

namespace hs::user {

namespace {
// Keeps a timer set with 0 from being due again in the same millisecond in which TakeTimer rearms
// it.
constexpr UINT kMinimumInterval = 1;
constexpr UINT_PTR kFirstThreadTimerId = 0x7000;

// A window timer is identified by hwnd and id, a thread timer (null hwnd) by queue and id. The due
// time is on the NowMs clock.
struct Timer {
    uint32_t queue;
    HWND hwnd;
    UINT_PTR id;
    UINT interval;
    int64_t due;
    TIMERPROC proc;
};

// Taken after the window system's lock is released, never while it is held.
std::mutex g_lock;
UINT_PTR g_nextThreadId = kFirstThreadTimerId;
// Never destroyed: threads may still read their queues while the process exits.
std::vector<Timer>& Timers() {
    static auto* timers = new std::vector<Timer>;
    return *timers;
}

// The queue is compared first, so accept runs only for timers of that queue, and it runs with
// g_lock held.
bool Wanted(const Timer& t, uint32_t queue, const std::function<bool(HWND)>& accept) {
    return t.queue == queue && accept(t.hwnd);
}

void WakeQueue(uint32_t queue) {
    Lock lock;
    lock.Wake(queue);
}

// One sleeping thread for the whole process, started by the first alarm.
class Alarm {
public:
    void Arm(uint64_t event, int64_t due) {
        std::lock_guard<std::mutex> guard(lock_);
        auto found = alarms_.find(event);
        // The earlier alarm wins: with one pending at 500, a call for 800 changes nothing and a
        // call for 300 replaces it.
        if (found != alarms_.end() && found->second <= due) return;
        alarms_[event] = due;
        if (!started_) {
            started_ = true;
            std::thread([this] { Run(); }).detach();
        }
        changed_.notify_one();
    }

private:
    void Run() {
        std::unique_lock<std::mutex> guard(lock_);
        for (;;) {
            if (alarms_.empty()) {
                changed_.wait(guard);
                continue;
            }
            auto next = std::min_element(alarms_.begin(), alarms_.end(),
                                         [](const auto& a, const auto& b) { return a.second < b.second; });
            // Worked out afresh after each wake-up, since an earlier alarm or a spurious wake may
            // have ended the wait.
            int64_t left = next->second - NowMs();
            if (left > 0) {
                changed_.wait_for(guard, std::chrono::milliseconds(left));
                continue;
            }
            uint64_t event = next->first;
            // An alarm fires once; the event must be armed again for the next one.
            alarms_.erase(next);
            kernel::SignalEventById(event);
        }
    }

    std::mutex lock_;
    std::condition_variable changed_;
    std::map<uint64_t, int64_t> alarms_;  // queue event id -> when
    bool started_ = false;
};
}  // namespace

bool TakeTimer(uint32_t queue, const std::function<bool(HWND)>& accept, bool remove, DueTimer* out) {
    const int64_t now = NowMs();
    std::lock_guard<std::mutex> guard(g_lock);
    Timer* best = nullptr;
    for (Timer& t : Timers()) {
        if (t.due <= now && Wanted(t, queue, accept) && (!best || t.due < best->due)) best = &t;
    }
    if (!best) return false;
    *out = DueTimer{best->hwnd, best->id, best->proc};
    // Counted from now and not from the old due time, so missed ticks are dropped: interval 100,
    // due 1000, read at 1350 gives 1450.
    if (remove) best->due = now + best->interval;
    return true;
}

// The result may lie in the past when a timer is already overdue.
int64_t NextTimerDue(uint32_t queue, const std::function<bool(HWND)>& accept) {
    std::lock_guard<std::mutex> guard(g_lock);
    int64_t next = -1;
    for (const Timer& t : Timers()) {
        if (Wanted(t, queue, accept) && (next < 0 || t.due < next)) next = t.due;
    }
    return next;
}

bool IsTimerProc(HWND hwnd, UINT_PTR id, TIMERPROC proc) {
    std::lock_guard<std::mutex> guard(g_lock);
    for (const Timer& t : Timers()) {
        if (t.hwnd == hwnd && t.id == id && t.proc == proc) return true;
    }
    return false;
}

void DropWindowTimers(HWND hwnd) {
    std::lock_guard<std::mutex> guard(g_lock);
    Timers().erase(
        std::remove_if(Timers().begin(), Timers().end(), [&](const Timer& t) { return t.hwnd == hwnd; }),
        Timers().end());
}

void DropQueueTimers(uint32_t queue) {
    std::lock_guard<std::mutex> guard(g_lock);
    Timers().erase(
        std::remove_if(Timers().begin(), Timers().end(), [&](const Timer& t) { return t.queue == queue; }),
        Timers().end());
}

void ArmAlarm(uint64_t eventId, int64_t dueMs) {
    static Alarm* alarm = new Alarm;  // its thread may outlive static destruction
    alarm->Arm(eventId, dueMs);
}

}  // namespace hs::user

using namespace hs::user;

extern "C" UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
    uint32_t queue = 0;
    if (hWnd) {
        MyProc();
        Lock lock;
        WindowRecord* w = WinOrFail(hWnd);
        if (!w) return 0;
        // The list is local to the process, so a timer for another process's window would not be
        // seen by the thread that reads that window's queue.
        if (w->proc != JoinedProc()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return 0;
        }
        queue = w->queue;
    } else if (!(queue = EnsureQueue())) {
        return 0;
    }
    const UINT interval = uElapse < kMinimumInterval ? kMinimumInterval : uElapse;
    const int64_t due = NowMs() + interval;
    UINT_PTR id = nIDEvent;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        auto same = std::find_if(Timers().begin(), Timers().end(), [&](const Timer& t) {
            return t.hwnd == hWnd && t.id == nIDEvent && (hWnd || t.queue == queue);
        });
        if (same != Timers().end()) {
            same->interval = interval;
            same->due = due;
            same->proc = lpTimerFunc;
        } else {
            if (!hWnd) {
                // A thread timer gets a new id unless it names one of this thread's timers.
                auto taken = [&](UINT_PTR candidate) {
                    return std::any_of(Timers().begin(), Timers().end(),
                                       [&](const Timer& t) { return !t.hwnd && t.id == candidate; });
                };
                // The counter skips 0 when it wraps, and ids still held by a thread timer of any
                // queue in this process are passed over.
                do {
                    id = g_nextThreadId++;
                    if (!g_nextThreadId) g_nextThreadId = kFirstThreadTimerId;
                } while (taken(id));
            }
            Timers().push_back(Timer{queue, hWnd, id, interval, due, lpTimerFunc});
        }
    }
    if (queue != MyQueue()) WakeQueue(queue);  // its wait's time-out changed
    // A window timer may have id 0, but 0 means failure here, so 1 is returned. The list keeps the
    // 0, which KillTimer then needs.
    return hWnd && !id ? 1 : id;
}

extern "C" BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
    const uint32_t queue = hWnd ? 0 : MyQueue();
    std::lock_guard<std::mutex> guard(g_lock);
    auto found = std::find_if(Timers().begin(), Timers().end(), [&](const Timer& t) {
        return t.hwnd == hWnd && t.id == uIDEvent && (hWnd || t.queue == queue);
    });
    if (found == Timers().end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Timers().erase(found);
    return TRUE;
}
