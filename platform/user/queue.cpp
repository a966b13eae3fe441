/*
 * Keeps one message queue per thread in the shared table, created on first need and released when
 * the thread ends. The thread's own state holds the queue number, and the epoch recorded beside it
 * shows whether a fork has made that state worthless. Messages sit in a fixed ring that starts at
 * head and holds count entries, and adding one wakes the queue's owner. Queue numbers are the slot
 * index plus one, so 0 means none.
 */
#include "queue.h"

#include <unistd.h>

#include "handset/handles.h"
#include "handset/host/calls.h"
#include "handset/host/kernel.h"
#include "handset/kernel.h"
#include "handset/user.h"
#include "processes.h"
#include "sends.h"
#include "timers.h"
#include "window_table.h"

namespace hs::user {

namespace {
thread_local ThreadState t_state;

bool Current(const ThreadState& ts) {
    return ts.epoch == ForkEpoch();
}
}  // namespace

ThreadState::~ThreadState() {
    if (!queue || !Current(*this)) return;
    uint32_t q = queue;
    queue = 0;
    {
        Lock lock;
        // The slot may have been released and given to another thread already; the generation and
        // pid must still match before it is released here.
        if (QueueAlive(q) && Queue(q).gen == queueGen && Queue(q).pid == MyPid()) ReleaseQueue(lock, q);
    }
    DropQueueTimers(q);
    if (event) CloseHandle(event);
    event = nullptr;
}

ThreadState& Me() {
    ThreadState& ts = t_state;
    if (!Current(ts)) {
        // Copied from the parent by a fork: none of it is this process's.
        ts = ThreadState{};
        ts.epoch = ForkEpoch();
    }
    return ts;
}

uint32_t MyQueue() {
    return Me().queue;
}

uint32_t MyPid() {
    // The starting value differs from the first epochs, so the first call on a thread fetches the
    // pid, and a fork makes the next call fetch it again.
    static thread_local uint32_t epoch = ~0u;
    static thread_local uint32_t pid = 0;
    if (epoch != ForkEpoch()) {
        pid = uint32_t(getpid());
        epoch = ForkEpoch();
    }
    return pid;
}

DWORD MyTid() {
    return GetCurrentThreadId();
}

uint32_t EnsureQueue() {
    ThreadState& ts = Me();
    if (ts.queue) return ts.queue;
    const uint32_t proc = MyProc();
    if (!proc) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    // An event left from an earlier failed attempt is used again rather than created twice.
    if (!ts.event && !(ts.event = CreateEventW(nullptr, FALSE, FALSE, nullptr))) return 0;
    const uint64_t eventId = kernel::GlobalObjectId(ts.event);
    const kernel::EndpointId endpoint = kernel::OpenEndpoint(nullptr, ts.event);
    if (!endpoint) return 0;
    Lock lock;
    Section& s = State();
    for (uint32_t i = 0; i < kMaxQueues; ++i) {
        QueueRecord& q = s.queues[i];
        if (q.used) continue;
        // Goes up each time the slot is taken, so a thread holding an old number can tell that the
        // queue is no longer its own.
        const uint32_t gen = q.gen + 1;
        q.used = 1;
        q.gen = gen;
        q.tid = MyTid();
        q.pid = MyPid();
        q.proc = proc;
        q.head = q.count = q.quit = q.paintCount = q.changed = q.focus = q.active = 0;
        q.quitCode = 0;
        q.eventId = eventId;
        q.endpoint = endpoint;
        ts.queue = i + 1;
        ts.queueGen = gen;
        ts.endpoint = endpoint;
        return ts.queue;
    }
    // No slot was free, so the endpoint opened above is closed. The event stays with the thread
    // for another try.
    kernel::CloseEndpoint(endpoint);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
}

uint32_t QsBitsOf(uint32_t message) {
    if (message >= WM_KEYFIRST && message <= WM_KEYLAST) return QS_KEY;
    if (message == WM_MOUSEMOVE) return QS_MOUSEMOVE;
    if (message >= WM_LBUTTONDOWN && message <= WM_MOUSELAST) return QS_MOUSEBUTTON;
    if (message == WM_HOTKEY) return QS_HOTKEY;
    return QS_POSTMESSAGE;
}

bool Enqueue(Lock& lock, uint32_t queue, const QueuedMessage& m, bool front) {
    if (!QueueAlive(queue)) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return false;
    }
    QueueRecord& q = Queue(queue);
    if (q.count >= kQueueCapacity) {
        QueuedMessage& last = At(q, q.count - 1);
        // A full ring still accepts a mouse move if its newest entry is a move for the same
        // window: the new one overwrites it and count stays put. Anything else is refused with
        // ERROR_NOT_ENOUGH_QUOTA.
        if (m.message != WM_MOUSEMOVE || last.message != WM_MOUSEMOVE || last.hwnd != m.hwnd) {
            SetLastError(ERROR_NOT_ENOUGH_QUOTA);
            return false;
        }
        last = m;
    } else if (front) {
        // Steps head back by one, with the capacity added first so that the unsigned value cannot
        // drop below zero: head 0 becomes kQueueCapacity - 1.
        q.head = (q.head + kQueueCapacity - 1) % kQueueCapacity;
        q.ring[q.head] = m;
        ++q.count;
    } else {
        At(q, q.count) = m;
        ++q.count;
    }
    q.changed |= m.kind >= kActivate ? QS_POSTMESSAGE : QsBitsOf(m.message);
    lock.Wake(queue);
    return true;
}

QueuedMessage MakeMessage(uint32_t hwnd, UINT message, WPARAM wParam, LPARAM lParam, MessageKind kind) {
    Section& s = State();
    QueuedMessage m{};
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = TickNow();
    m.x = s.pointerX;
    m.y = s.pointerY;
    m.kind = kind;
    return m;
}

// Closes the gap by moving later entries forward, which keeps their order: removing index 1 from
// A, B, C leaves A, C. The index must be below count, since count is lowered regardless.
void RemoveAt(QueueRecord& q, uint32_t index) {
    for (uint32_t i = index; i + 1 < q.count; ++i) At(q, i) = At(q, i + 1);
    --q.count;
}

uint32_t QueueOfThread(DWORD tid) {
    Section& s = State();
    for (uint32_t i = 0; i < kMaxQueues; ++i) {
        if (s.queues[i].used && s.queues[i].tid == tid) return i + 1;
    }
    return 0;
}

// The windows go while the slot is still marked used, so it cannot be handed out again before they
// are removed. The generation number is left as it is for the next owner to count on from.
void ReleaseQueue(Lock& lock, uint32_t queue) {
    // Messages sent to it and not taken fail; the kernel nests inside this lock.
    kernel::CloseEndpoint(Queue(queue).endpoint);
    RemoveWindowsSilently(lock, [queue](const WindowRecord& w) { return w.queue == queue; });
    QueueRecord& q = Queue(queue);
    q.used = 0;
    q.count = 0;
    q.paintCount = 0;
    q.eventId = 0;
    q.endpoint = 0;
}

}  // namespace hs::user
