#include "section.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "calls.h"
#include "futex.h"
#include "handset/host/region.h"
#include "handset/host/root.h"
#include "objects.h"

namespace hs::kernel {

namespace {
uint8_t* g_pool = nullptr;

[[noreturn]] void Die(const char* why, int rc) {
    std::fprintf(stderr, "handset: kernel: %s (%s)\n", why, std::strerror(rc));
    std::abort();
}

void InitRobustMutex(pthread_mutex_t* m) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(m, &attr);
    pthread_mutexattr_destroy(&attr);
}

// Which boot of the host this is: robust locks held by processes of an earlier boot were never
// released by the kernel, so a region from then is reset rather than trusted.
std::string BootId() {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    if (std::getline(in, id) && !id.empty()) return id;
    std::ifstream stat("/proc/stat");
    std::string line;
    while (std::getline(stat, line)) {
        if (line.rfind("btime ", 0) == 0) return line;
    }
    return "unknown";
}

void Reset(Section* s) {
    std::memset(s->objects, 0, sizeof(Object) * s->objectHigh);
    std::memset(s->names, 0, sizeof(s->names[0]) * s->objectHigh);
    std::memset(s->refs, 0, sizeof(RefRecord) * s->refHigh);
    std::memset(s->waiters, 0, sizeof(Waiter) * s->waiterHigh);
    std::memset(s->processes, 0, sizeof(s->processes));
    std::memset(s->nameBuckets, 0, sizeof(s->nameBuckets));
    s->objectHigh = s->objectFree = s->refHigh = s->refFree = s->waiterHigh = s->waiterFree = 0;
    InitRobustMutex(&s->lock);
    for (auto& p : s->processes) InitRobustMutex(&p.life);
    s->extentCount = 1;
    s->extents[0] = Extent{0, uint32_t(kQueuePoolBytes / kQueueUnit), 0};
}

void CheckBoot(Section* s) {
    std::string id = BootId();
    std::string lockPath = RootPath("run/kernel.lock");
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) Die("cannot open run/kernel.lock", errno);
    ::flock(fd, LOCK_EX);
    if (std::strncmp(s->bootId, id.c_str(), sizeof s->bootId) != 0) {
        Reset(s);
        std::snprintf(s->bootId, sizeof s->bootId, "%s", id.c_str());
    }
    ::flock(fd, LOCK_UN);
    ::close(fd);
}
}  // namespace

Section& Shared() {
    static Section* section = [] {
        RootDir();  // a new handset is made before the region exists: making it uses the region too
        auto* s = static_cast<Section*>(RegionSection("kernel.v1", sizeof(Section)));
        g_pool = static_cast<uint8_t*>(RegionSection("kernel.v1.queues", kQueuePoolBytes));
        CheckBoot(s);
        return s;
    }();
    return *section;
}

uint8_t* QueuePool() {
    Shared();
    return g_pool;
}

KernelLock::KernelLock() {
    Section& s = Shared();
    int rc = pthread_mutex_lock(&s.lock);
    if (rc == EOWNERDEAD) {
        // A process died inside the lock: the lists may be half-linked, the slots are not.
        RebuildTables(s);
        RebuildCalls(*this);
        pthread_mutex_consistent(&s.lock);
    } else if (rc != 0) {
        Die("cannot take the kernel lock", rc);
    }
}

KernelLock::~KernelLock() {
    pthread_mutex_unlock(&Shared().lock);
    for (int i = 0; i < wakeCount_; ++i) FutexWake(wakes_[i], INT_MAX, FutexScope::Shared);
}

void KernelLock::WakeLater(uint32_t* word) {
    if (wakeCount_ < kInlineWakes) {
        wakes_[wakeCount_++] = word;
    } else {
        FutexWake(word, INT_MAX, FutexScope::Shared);
    }
}

}  // namespace hs::kernel
