// Reading the queue (GetMessage, PeekMessage and the waits), posting, sending and dispatching.
// A thread reads, in this order: messages sent to it, posted and input messages, WM_QUIT,
// WM_PAINT for its windows that need it, WM_TIMER for its timers that are due.
#include <atomic>
#include <cwchar>

#include "activation.h"
#include "gestures.h"
#include "handset/host/kernel.h"
#include "handset/host/key_router.h"
#include "handset/kernel.h"
#include "handset/user.h"
#include "processes.h"
#include "queue.h"
#include "sends.h"
#include "timers.h"
#include "window_table.h"

namespace hs::user {

namespace {
// Applies to each window of a SendMessageW broadcast separately, so the whole call can take
// several times this long.
constexpr DWORD kBroadcastTimeoutMs = 5000;

// Null until SetKeyRouter is called. Retarget loads it with acquire to match the release store
// there, and skips routing while it is null.
std::atomic<KeyRouter> g_keyRouter{nullptr};

// What the caller of GetMessage or PeekMessage wants to see, as filled by MakeFilter. A
// default-constructed Filter lets everything through, which QueueStatus and WaitMessage rely on.
struct Filter {
    uint32_t hwnd = 0;        // with its descendants; 0: every window of the thread
    bool threadOnly = false;  // (HWND)-1: only messages without a window
    UINT min = 0;
    UINT max = 0;

    // Both bounds are inclusive, and only 0 for both lifts the limit. A min of 0x100 with a max of
    // 0 matches nothing.
    bool Range(UINT message) const { return (min == 0 && max == 0) || (message >= min && message <= max); }
    // Under the lock.
    bool Window(uint32_t target) const {
        if (threadOnly) return target == 0;
        return !hwnd || IsSelfOrDescendant(target, hwnd);
    }
};

MSG ToMsg(const QueuedMessage& m) {
    MSG msg{};
    msg.hwnd = ToHwnd(m.hwnd);
    msg.message = m.message;
    msg.wParam = WPARAM(m.wParam);
    msg.lParam = LPARAM(m.lParam);
    msg.time = m.time;
    msg.pt = POINT{m.x, m.y};
    return msg;
}

// The second press of a double click comes as WM_LBUTTONDBLCLK instead of WM_LBUTTONDOWN, so both
// count as a press.
bool IsButtonDown(UINT message) {
    return message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK;
}

// The returned predicate copies the window handle, so it doesn't depend on f staying alive. It
// takes the lock by itself on each call where a window is given; Peek and TimerWait hand it over
// without holding the lock.
std::function<bool(HWND)> TimerFilter(const Filter& f) {
    if (f.threadOnly) return [](HWND h) { return h == nullptr; };
    if (!f.hwnd) return [](HWND) { return true; };
    return [hwnd = f.hwnd](HWND h) {
        Lock lock;
        return IsSelfOrDescendant(HandleValue(h), hwnd);
    };
}

// The window of this queue that paints next: parents before their children.
WindowRecord* NextToPaint(uint32_t queue, const Filter& f) {
    Section& s = State();
    WindowRecord* best = nullptr;
    int bestDepth = 0;
    for (uint32_t i = 0; i < s.windowHigh; ++i) {
        WindowRecord& w = s.windows[i];
        // Slots with no handle are free. Hidden windows are passed over but keep their update
        // region, so they can paint once they are shown.
        if (!w.hwnd || w.queue != queue || !HasUpdate(w) || !IsShown(w) || !f.Window(w.hwnd)) continue;
        int depth = Depth(w);
        // The strict comparison lets the first slot in the table win among windows of equal depth.
        if (!best || depth < bestDepth) {
            best = &w;
            bestDepth = depth;
        }
    }
    return best;
}

// Input goes where it would go when the message is read: pointer input to this thread's capture
// window (a window that takes the capture on its button down gets the moves queued behind it),
// keys to this thread's focus.
void Retarget(uint32_t queue, QueuedMessage& m) {
    // Needs the lock. Peek passes a reference into the queue, so a new target is stored in the
    // queued message itself, even if that message then fails the filter and stays behind.
    if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) {
        WindowRecord* capture = Win(State().capture);
        // A message already aimed at the capture window keeps its lParam. A capture held by a
        // window of another queue has no effect here.
        if (!capture || capture->queue != queue || capture->hwnd == m.hwnd) return;
        const POINT origin = ClientOrigin(*capture);
        m.hwnd = capture->hwnd;
        // The client position is worked out again from the screen point: (100, 80) with the new
        // window's client origin at (10, 30) gives (90, 50). Left of or above the origin the value
        // is negative and survives in the word as its low 16 bits.
        m.lParam = MAKELPARAM(WORD(m.x - origin.x), WORD(m.y - origin.y));
    } else if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) {
        WindowRecord* focus = Win(Queue(queue).focus);
        if (focus && focus->queue == queue) m.hwnd = focus->hwnd;
        // The router is asked with the top-level window and the virtual key, after the focus was
        // applied. Its answer counts only if it names a shown window of this queue; otherwise the
        // key stays where the focus put it.
        if (KeyRouter router = g_keyRouter.load(std::memory_order_acquire)) {
            HWND taker = router(ToHwnd(TopLevelOf(m.hwnd)), UINT(m.wParam));
            WindowRecord* w = Win(taker);
            if (w && w->queue == queue && IsShown(*w)) m.hwnd = w->hwnd;
        }
    }
}

// Feeds GetMessagePos and GetMessageTime. Peek calls it only for messages it removes, so looking
// without removing leaves both unchanged.
void Remember(const MSG& msg) {
    ThreadState& ts = Me();
    ts.lastTime = msg.time;
    ts.lastPos = msg.pt;
}

// Each turn of the loop runs sent messages first, then scans the queue under the lock, and tries
// timers only when nothing else matched. Calls that may run window code are made after the lock is
// released, with the findings carried out in local variables.
bool Peek(MSG* out, const Filter& f, bool remove) {
    const uint32_t queue = MyQueue();
    for (;;) {
        DispatchSentMessages();
        QueuedMessage internal{};
        bool haveInternal = false, found = false, clicked = false, released = false;
        {
            Lock lock;
            QueueRecord& q = Queue(queue);
            // Cleared under the same lock as the scan, so anything that arrives after the lock is
            // released marks the bits afresh and isn't lost to WaitMessage.
            q.changed = 0;
            for (uint32_t i = 0; i < q.count; ++i) {
                QueuedMessage& m = At(q, i);
                // Activation entries are work for this thread, not messages for the caller. They
                // are taken out whatever the filter says and even when remove is false. One that
                // lies behind the first matching message is not reached in this scan.
                if (m.kind == kActivate || m.kind == kDeactivate) {
                    internal = m;
                    haveInternal = true;
                    RemoveAt(q, i);
                    break;
                }
                // Must come before the filter test, because the window filter has to judge the
                // final target.
                if (m.kind == kInput) Retarget(queue, m);
                if (!f.Range(m.message) || !f.Window(m.hwnd)) continue;
                *out = ToMsg(m);
                found = true;
                if (remove) {
                    // m refers to a slot of the queue, so whatever is needed from it is read
                    // before RemoveAt. A mere look sets neither flag and so doesn't activate a
                    // window.
                    clicked = m.kind == kInput && IsButtonDown(m.message);
                    released = m.kind == kInput && m.message == WM_LBUTTONUP;
                    RemoveAt(q, i);
                }
                break;
            }
            if (!haveInternal && !found) {
                // WM_QUIT ignores both the range and the window filter. It stays set until a call
                // that removes messages has returned it.
                if (q.quit) {
                    *out = MSG{};
                    out->message = WM_QUIT;
                    out->wParam = WPARAM(q.quitCode);
                    out->time = TickNow();
                    if (remove) q.quit = 0;
                    found = true;
                } else if (q.paintCount && f.Range(WM_PAINT)) {
                    // The count covers the whole queue, so there may still be no window to return:
                    // the ones waiting may be hidden or outside the filter. WM_PAINT is made up
                    // here and nothing is removed; it comes back on each call until the window's
                    // update region is cleared, as BeginPaint does.
                    if (WindowRecord* w = NextToPaint(queue, f)) {
                        *out = MSG{};
                        out->hwnd = ToHwnd(w->hwnd);
                        out->message = WM_PAINT;
                        out->time = TickNow();
                        found = true;
                    }
                }
            }
        }
        if (haveInternal) {
            if (internal.kind == kActivate) {
                ActivateOnThread(internal.hwnd, WORD(internal.wParam), uint32_t(internal.lParam));
            } else {
                DeactivateOnThread(internal.hwnd, uint32_t(internal.lParam));
            }
            // The activation code may have changed the queue, so the search starts again from the
            // beginning.
            continue;
        }
        if (found) {
            // Runs before the press is returned, so activation is handled before the caller
            // dispatches the click.
            if (clicked) ClickActivate(HandleValue(out->hwnd));
            if (clicked || released) NotePenForHold(out->hwnd, out->pt, clicked);
            if (remove) Remember(*out);
            return true;
        }
        DueTimer timer;
        // Reached only when the queue, WM_QUIT and WM_PAINT gave nothing, which makes timers last.
        // TakeTimer is told whether the caller removes the message.
        if (f.Range(WM_TIMER) && TakeTimer(queue, TimerFilter(f), remove, &timer)) {
            *out = MSG{};
            out->hwnd = timer.hwnd;
            out->message = WM_TIMER;
            out->wParam = timer.id;
            // DispatchMessageW finds the timer procedure here, and checks it before calling.
            out->lParam = reinterpret_cast<LPARAM>(timer.proc);
            out->time = TickNow();
            if (remove) Remember(*out);
            return true;
        }
        return false;
    }
}

// How long the thread may sleep before a timer it reads is due.
DWORD TimerWait(uint32_t queue, const Filter& f) {
    // A reader that filters out WM_TIMER must not be woken by timers, or it would spin without
    // ever taking one.
    if (!f.Range(WM_TIMER)) return INFINITE;
    int64_t due = NextTimerDue(queue, TimerFilter(f));
    if (due < 0) return INFINITE;
    // With a timer due at 5250 and the time at 5000 the thread may sleep 250 ms. A timer already
    // overdue gives 0, so the wait returns at once.
    int64_t left = due - NowMs();
    return left > 0 ? DWORD(left) : 0;
}

// False (with the error) for a filter window that is not one.
bool MakeFilter(HWND hwnd, UINT min, UINT max, Filter* f) {
    f->min = min;
    f->max = max;
    if (hwnd == reinterpret_cast<HWND>(intptr_t(-1))) {
        f->threadOnly = true;
        return true;
    }
    // NULL leaves f->hwnd at 0, which stands for every window of the thread.
    if (!hwnd) return true;
    Lock lock;
    if (!WinOrFail(hwnd)) return false;
    f->hwnd = HandleValue(hwnd);
    return true;
}

// What the queue holds (QS_* bits) and what arrived since the thread last looked.
void QueueStatus(uint32_t queue, DWORD* present, DWORD* changed) {
    // Only reads: the changed bits stay set, and a caller that wants them cleared does so itself,
    // as GetQueueStatus does.
    Lock lock;
    QueueRecord& q = Queue(queue);
    DWORD bits = 0;
    for (uint32_t i = 0; i < q.count; ++i) {
        const QueuedMessage& m = At(q, i);
        // Activation entries have no message number of interest to the caller, so they are
        // reported as posted messages.
        bits |= m.kind >= kActivate ? QS_POSTMESSAGE : QsBitsOf(m.message);
    }
    if (q.quit) bits |= QS_POSTMESSAGE;
    // Sent messages don't lie in the queue's records but wait as calls at its endpoint.
    if (kernel::PendingCalls(q.endpoint)) bits |= QS_SENDMESSAGE;
    if (q.paintCount && NextToPaint(queue, Filter{})) bits |= QS_PAINT;
    *present = bits;
    *changed = q.changed;
}

// MsgWaitForMultipleObjects waits on the thread's queue event through this hook.
HANDLE QueueEventHook(DWORD wakeMask, DWORD flags) {
    const uint32_t queue = EnsureQueue();
    if (!queue) return nullptr;
    DWORD present = 0, changed = 0;
    QueueStatus(queue, &present, &changed);
    const int64_t due = NextTimerDue(queue, [](HWND) { return true; });
    // Timers aren't part of QueueStatus. One already due is reported as both present and new, so
    // it satisfies the wait under either flag setting.
    if (due >= 0 && due <= NowMs()) {
        present |= QS_TIMER;
        changed |= QS_TIMER;
    } else if (due >= 0 && (wakeMask & QS_TIMER)) {
        // The caller waits on the event alone, without a timeout for timers, so an alarm is set to
        // signal the event when the next one is due.
        ArmAlarm(Queue(queue).eventId, due);
    }
    // With MWMO_INPUTAVAILABLE messages that were seen but left in the queue also end the wait;
    // without it only new arrivals do.
    const DWORD bits = (flags & MWMO_INPUTAVAILABLE) ? present : changed;
    if (bits & wakeMask) SetEvent(Me().event);
    return Me().event;
}

// Installs the hook during static initialization; the comma expression only gives the constant a
// value.
[[maybe_unused]] const bool g_hooked = (kernel::SetMessageQueueEventHook(&QueueEventHook), true);

bool PostTo(uint32_t hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    uint32_t pid = 0, proc = 0;
    {
        Lock lock;
        WindowRecord* w = WinOrFail(hwnd);
        if (!w) return false;
        // Copied under the lock, since the record can't be relied on once the lock is released.
        pid = w->pid;
        proc = w->proc;
        if (!Enqueue(lock, w->queue, MakeMessage(hwnd, message, wParam, lParam, kPosted), false))
            return false;
    }
    // The message is already queued by now. If reaping removes the window, the second lookup fails
    // and the post is reported as failed.
    if (pid != MyPid()) {
        // A window of a process that ended stays in the table until someone notices.
        ReapIfEnded(proc);
        Lock lock;
        if (!WinOrFail(hwnd)) return false;
    }
    return true;
}

// Returns handles instead of records so that broadcasts can send and post without holding the
// lock. A window may be gone by the time its turn comes.
std::vector<uint32_t> TopLevelWindows() {
    Lock lock;
    std::vector<uint32_t> list;
    for (WindowRecord* w : Siblings(0)) list.push_back(w->hwnd);
    return list;
}
}  // namespace

// A null router switches key routing off again.
void SetKeyRouter(KeyRouter router) {
    g_keyRouter.store(router, std::memory_order_release);
}

}  // namespace hs::user

using namespace hs::user;

// Returns -1 for a bad argument or when there is no queue, 0 for WM_QUIT and 1 for other messages,
// so callers must test for more than zero.
extern "C" BOOL GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
    Filter f;
    if (!lpMsg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (!MakeFilter(hWnd, wMsgFilterMin, wMsgFilterMax, &f)) return -1;
    const uint32_t queue = EnsureQueue();
    if (!queue) return -1;
    for (;;) {
        hs::kernel::CheckTerminated();
        if (Peek(lpMsg, f, true)) return lpMsg->message != WM_QUIT;
        // A wake-up is only a hint: the loop peeks again and goes back to sleep if nothing matches
        // the filter.
        WaitForSingleObject(Me().event, TimerWait(queue, f));
    }
}

// Returns FALSE as soon as nothing matches. WM_QUIT counts as a message here and gives TRUE.
// Messages sent by other threads are handled on the way even if nothing is returned.
extern "C" BOOL PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                             UINT wRemoveMsg) {
    hs::kernel::CheckTerminated();
    Filter f;
    if (!MakeFilter(hWnd, wMsgFilterMin, wMsgFilterMax, &f)) return FALSE;
    if (!EnsureQueue()) return FALSE;
    MSG local;
    return Peek(lpMsg ? lpMsg : &local, f, (wRemoveMsg & PM_REMOVE) != 0);
}

extern "C" BOOL WaitMessage(void) {
    const uint32_t queue = EnsureQueue();
    if (!queue) return FALSE;
    for (;;) {
        hs::kernel::CheckTerminated();
        DispatchSentMessages();
        {
            Lock lock;
            QueueRecord& q = Queue(queue);
            // Looks at what arrived since the last look, not at what is present, so messages that
            // were peeked and left don't end the wait. Sent messages are masked out because
            // DispatchSentMessages handles them in this loop.
            if (q.changed & ~DWORD(QS_SENDMESSAGE)) {
                q.changed = 0;
                return TRUE;
            }
        }
        DWORD wait = TimerWait(queue, Filter{});
        // A timer is due now, which counts as something to read.
        if (wait == 0) return TRUE;
        WaitForSingleObject(Me().event, wait);
    }
}

// The low word holds what is new since the last look, the high word what is present. A posted
// message left unread shows in both words on the first call and only in the high word on the
// second.
extern "C" DWORD GetQueueStatus(UINT flags) {
    const uint32_t queue = EnsureQueue();
    if (!queue) return 0;
    DWORD present = 0, changed = 0;
    QueueStatus(queue, &present, &changed);
    const int64_t due = NextTimerDue(queue, [](HWND) { return true; });
    if (due >= 0 && due <= NowMs()) present |= QS_TIMER;
    {
        Lock lock;
        Queue(queue).changed = 0;
    }
    return MAKELONG(changed & flags, present & flags);
}

// Runs the window procedure directly on the calling thread. Both lookups finish before the call,
// so no lock is held while the procedure runs.
extern "C" LRESULT DispatchMessageW(const MSG* lpMsg) {
    if (!lpMsg) return 0;
    if (lpMsg->message == WM_TIMER && lpMsg->lParam) {
        // Only a timer procedure that this process set is called, whoever posted the message.
        auto proc = reinterpret_cast<TIMERPROC>(lpMsg->lParam);
        if (IsTimerProc(lpMsg->hwnd, lpMsg->wParam, proc))
            proc(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, TickNow());
        return 0;
    }
    if (!lpMsg->hwnd) return 0;
    WNDPROC proc = nullptr;
    {
        Lock lock;
        WindowRecord* w = WinOrFail(lpMsg->hwnd);
        if (!w) return 0;
        // The stored procedure is an address in the process that owns the window, so it can be
        // called only if that is this process.
        if (w->proc == JoinedProc()) proc = reinterpret_cast<WNDPROC>(w->wndProc);
    }
    if (!proc) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    return proc(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

extern "C" BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    hs::kernel::CheckTerminated();
    // A posted message is read after this call has returned, when the memory it points to may be
    // gone.
    if (CarriesPointer(Msg)) {
        SetLastError(ERROR_MESSAGE_SYNC_ONLY);
        return FALSE;
    }
    if (hWnd == HWND_BROADCAST) {
        // Failures for single windows are ignored; a broadcast reports success in any case.
        for (uint32_t hwnd : TopLevelWindows()) PostTo(hwnd, Msg, wParam, lParam);
        return TRUE;
    }
    if (!hWnd) return PostThreadMessageW(GetCurrentThreadId(), Msg, wParam, lParam);
    MyProc();
    return PostTo(HandleValue(hWnd), Msg, wParam, lParam);
}

extern "C" BOOL PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) {
    hs::kernel::CheckTerminated();
    if (CarriesPointer(Msg)) {
        SetLastError(ERROR_MESSAGE_SYNC_ONLY);
        return FALSE;
    }
    // Only the calling thread can have its queue made on demand. Posting to another thread fails
    // until that thread has one.
    if (idThread == GetCurrentThreadId()) EnsureQueue();
    Lock lock;
    uint32_t queue = QueueOfThread(idThread);
    if (!queue) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return Enqueue(lock, queue, MakeMessage(0, Msg, wParam, lParam, kPosted), false);
}

extern "C" void PostQuitMessage(int nExitCode) {
    hs::kernel::CheckTerminated();
    const uint32_t queue = EnsureQueue();
    if (!queue) return;
    Lock lock;
    QueueRecord& q = Queue(queue);
    // WM_QUIT is kept as a flag beside the queue, so Peek returns it only after the matching
    // posted messages. A second call before it is read just replaces the exit code.
    q.quit = 1;
    q.quitCode = nExitCode;
    q.changed |= QS_POSTMESSAGE;
    lock.Wake(queue);
}

extern "C" LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (hWnd == HWND_BROADCAST) {
        for (uint32_t hwnd : TopLevelWindows()) {
            // Each window gets the full timeout, and its answer is dropped: a broadcast returns 0.
            Send(ToHwnd(hwnd), Msg, wParam, lParam, SendMode::Wait, kBroadcastTimeoutMs, &result);
        }
        return 0;
    }
    Send(hWnd, Msg, wParam, lParam, SendMode::Wait, INFINITE, &result);
    return result;
}

// The flags are not used. For a broadcast the timeout applies to each window in turn, the return
// value is 1 whatever happens, and all sends share one result variable.
extern "C" LRESULT SendMessageTimeoutW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT, UINT uTimeout,
                                       DWORD_PTR* lpdwResult) {
    LRESULT result = 0;
    bool ok = true;
    if (hWnd == HWND_BROADCAST) {
        for (uint32_t hwnd : TopLevelWindows())
            Send(ToHwnd(hwnd), Msg, wParam, lParam, SendMode::Wait, uTimeout, &result);
    } else {
        ok = Send(hWnd, Msg, wParam, lParam, SendMode::Wait, uTimeout, &result);
    }
    if (lpdwResult) *lpdwResult = DWORD_PTR(result);
    return ok ? 1 : 0;
}

extern "C" BOOL SendNotifyMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (hWnd == HWND_BROADCAST) {
        for (uint32_t hwnd : TopLevelWindows()) SendQuietly(hwnd, Msg, wParam, lParam);
        return TRUE;
    }
    bool mine;
    {
        Lock lock;
        WindowRecord* w = WinOrFail(hWnd);
        if (!w) return FALSE;
        // A thread without a queue owns no windows, so 0 never counts as a match. Windows of this
        // thread are called and waited for; for others the message is sent as a notification.
        mine = MyQueue() && w->queue == MyQueue();
    }
    LRESULT ignored;
    return Send(hWnd, Msg, wParam, lParam, mine ? SendMode::Wait : SendMode::Notify, INFINITE, &ignored);
}

extern "C" BOOL ReplyMessage(LRESULT lResult) {
    return ReplyToCurrent(lResult);
}

extern "C" BOOL InSendMessage(void) {
    return Me().currentSend != nullptr;
}

extern "C" DWORD InSendMessageEx(LPVOID) {
    const ThreadState& ts = Me();
    if (!ts.currentSend) return ISMEX_NOSEND;
    // The base value tells a notification from a send that waits; the replied bit is added once
    // ReplyMessage has answered.
    return (ts.notification ? ISMEX_NOTIFY : ISMEX_SEND) | (ts.replied ? ISMEX_REPLIED : 0);
}

extern "C" DWORD GetMessagePos(void) {
    const ThreadState& ts = Me();
    // x goes in the low word and y in the high word, each cut to 16 bits.
    return DWORD(MAKELONG(ts.lastPos.x, ts.lastPos.y));
}

extern "C" LONG GetMessageTime(void) {
    return LONG(Me().lastTime);
}
