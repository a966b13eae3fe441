#include "user_state.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

#include "handset/host/kernel.h"
#include "handset/host/region.h"
#include "handset/host/root.h"
#include "handset/kernel.h"

namespace hs::user {

namespace {
uint8_t* g_payload = nullptr;

[[noreturn]] void Die(const char* why, int rc) {
    std::fprintf(stderr, "handset: user: %s (%s)\n", why, std::strerror(rc));
    std::abort();
}

std::string BootId() {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    if (std::getline(in, id) && !id.empty()) return id;
    return "unknown";
}

void InitLock(pthread_mutex_t* m) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(m, &attr);
    pthread_mutexattr_destroy(&attr);
}

// A lock left by a process of an earlier boot of the host can never be released, and every
// window in the table belonged to such a process: a region from then starts anew.
void CheckBoot(Section* s) {
    std::string id = BootId();
    std::string path = RootPath("run/user.lock");
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) Die("cannot open run/user.lock", errno);
    ::flock(fd, LOCK_EX);
    if (std::strncmp(s->bootId, id.c_str(), sizeof s->bootId) != 0) {
        std::memset(static_cast<void*>(s), 0, sizeof *s);
        std::memset(g_payload, 0, size_t(kPayloadPage) * kPayloadPages);
        InitLock(&s->lock);
        std::snprintf(s->bootId, sizeof s->bootId, "%s", id.c_str());
    }
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

// After a holder died: the counters that other records imply are counted again, and the
// payload pages are what live sends hold.
void Repair(Section& s) {
    for (QueueRecord& q : s.queues) {
        if (q.count > kQueueCapacity) q.count = kQueueCapacity;
        q.head %= kQueueCapacity;
        q.paintCount = 0;
        q.sendCount = 0;
    }
    for (uint32_t i = 0; i < s.windowHigh && i < kMaxWindows; ++i) {
        const WindowRecord& w = s.windows[i];
        if (!w.hwnd || !w.queue || w.queue > kMaxQueues) continue;
        if ((w.update.right > w.update.left && w.update.bottom > w.update.top) ||
            (w.updateFlags & kUpdateInternal)) {
            ++s.queues[w.queue - 1].paintCount;
        }
    }
    std::memset(s.payloadUsed, 0, sizeof s.payloadUsed);
    for (SendRecord& r : s.sends) {
        if (r.state == kSendFree) continue;
        if (r.state == kSendPending && r.receiver && r.receiver <= kMaxQueues)
            ++s.queues[r.receiver - 1].sendCount;
        for (uint32_t p = 0; p < r.payloadPages && r.payloadPage + p < kPayloadPages; ++p) {
            s.payloadUsed[r.payloadPage + p] = 1;
        }
    }
}
}  // namespace

Section& State() {
    static Section* section = [] {
        auto* s = static_cast<Section*>(RegionSection("user.v1", sizeof(Section)));
        g_payload =
            static_cast<uint8_t*>(RegionSection("user.v1.payload", size_t(kPayloadPage) * kPayloadPages));
        CheckBoot(s);
        return s;
    }();
    return *section;
}

uint8_t* PayloadPool() {
    State();
    return g_payload;
}

Lock::Lock() {
    Section& s = State();
    int rc = pthread_mutex_lock(&s.lock);
    if (rc == EOWNERDEAD) {
        Repair(s);
        pthread_mutex_consistent(&s.lock);
    } else if (rc != 0) {
        Die("cannot take the window system's lock", rc);
    }
}

Lock::~Lock() {
    pthread_mutex_unlock(&State().lock);
    for (int i = 0; i < wakeCount_; ++i) kernel::SignalEventById(wakes_[i]);
}

void Lock::Wake(uint32_t queue) {
    if (!QueueAlive(queue)) return;
    uint64_t id = Queue(queue).eventId;
    if (!id) return;
    for (int i = 0; i < wakeCount_; ++i) {
        if (wakes_[i] == id) return;
    }
    if (wakeCount_ < kInlineWakes) {
        wakes_[wakeCount_++] = id;
    } else {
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
#ifndef NDEBUG
    std::fprintf(stderr, "handset: user: %s is not supported\n", what);
#else
    (void)what;
#endif
}

}  // namespace hs::user
