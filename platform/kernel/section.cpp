#include "section.h"

#include <climits>

#include "calls.h"
#include "futex.h"
#include "handset/host/region.h"
#include "handset/host/root.h"
#include "handset/host/shared_lock.h"
#include "objects.h"

namespace hs::kernel {

namespace {
uint8_t* g_pool = nullptr;

// A new handset's kernel (the region starts every section anew on a new boot of the host).
void Init(Section* s) {
    InitSharedLock(&s->lock);
    for (auto& p : s->processes) InitSharedLock(&p.life);
    s->extentCount = 1;
    s->extents[0] = Extent{0, uint32_t(kQueuePoolBytes / kQueueUnit), 0};
}

// A process died inside the lock: the lists may be half-linked, the slots are not.
struct Repair {
    Section* section;
    KernelLock* lock;
};
void RepairTables(void* context) {
    auto* repair = static_cast<Repair*>(context);
    RebuildTables(*repair->section);
    RebuildCalls(*repair->lock);
}
}  // namespace

Section& Shared() {
    static Section* section = [] {
        RootDir();  // a new handset is made before the region exists: making it uses the region too
        auto* s = static_cast<Section*>(RegionSection(
            "kernel", sizeof(Section), [](void* memory) { Init(static_cast<Section*>(memory)); },
            kSectionLayout));
        g_pool = static_cast<uint8_t*>(RegionSection("kernel.queues", kQueuePoolBytes));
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
    Repair repair{&s, this};
    TakeSharedLock(&s.lock, RepairTables, &repair, "the kernel lock");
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
