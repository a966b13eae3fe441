/*
 * Gives the process its one mapping of the shared section and the scoped lock around it. While a
 * Lock lives, Wake gathers event ids; the destructor unlocks first and then signals them, so a
 * woken thread does not run straight into a lock its waker still holds. If a holder died, Repair
 * runs when the lock is next taken, before the new holder uses the records.
 */
#include "user_state.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "desktop.h"
#include "handset/host/not_supported.h"
#include "handset/host/kernel.h"
#include "handset/host/region.h"
#include "handset/host/shared_lock.h"
#include "handset/host/root.h"
#include "handset/kernel.h"

namespace hs::user {

namespace {

// After a holder died: the counters that other records imply are counted again.
void Repair(Section& s) {
    for (QueueRecord& q : s.queues) {
        // Brings damaged ring values back into bounds: a count of 600 becomes 512, a head of 513
        // becomes 1.
        if (q.count > kQueueCapacity) q.count = kQueueCapacity;
        q.head %= kQueueCapacity;
        q.paintCount = 0;
    }
    for (uint32_t i = 0; i < s.windowHigh && i < kMaxWindows; ++i) {
        const WindowRecord& w = s.windows[i];
        // Queue numbers are index + 1, so 0 and values above kMaxQueues would index outside the
        // array.
        if (!w.hwnd || !w.queue || w.queue > kMaxQueues) continue;
        if ((w.update.right > w.update.left && w.update.bottom > w.update.top) ||
            (w.updateFlags & kUpdateInternal)) {
            ++s.queues[w.queue - 1].paintCount;
        }
    }
}
}  // namespace

Section& State() {
    static Section* section = [] {
        auto* s = static_cast<Section*>(RegionSection(
            "user", sizeof(Section),
            [](void* memory) { InitSharedLock(&static_cast<Section*>(memory)->lock); }, kSectionLayout));
        return s;
    }();
    return *section;
}

Lock::Lock() {
    Section& s = State();
    TakeSharedLock(
        &s.lock, [](void* section) { Repair(*static_cast<Section*>(section)); }, &s,
        "the window system's lock");
}

Lock::~Lock() {
    pthread_mutex_unlock(&State().lock);
    for (int i = 0; i < wakeCount_; ++i) kernel::SignalEventById(wakes_[i]);
    PaintExposedDesktop();
}

void Lock::Wake(uint32_t queue) {
    if (!QueueAlive(queue)) return;
    uint64_t id = Queue(queue).eventId;
    if (!id) return;
    for (int i = 0; i < wakeCount_; ++i) {
        // One signal per event is enough, however many messages arrived under this lock.
        if (wakes_[i] == id) return;
    }
    if (wakeCount_ < kInlineWakes) {
        wakes_[wakeCount_++] = id;
    } else {
        // With the list full the event is set at once, so no wake is lost.
        kernel::SignalEventById(id);  // the kernel's lock nests inside this one
    }
}

void BumpGeneration() {
    __atomic_add_fetch(&State().generation, 1, __ATOMIC_RELEASE);
}

int64_t NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

DWORD TickNow() {
    return GetTickCount();
}

void Unsupported(const char* what) {
    NotSupported(what);
}

}  // namespace hs::user
