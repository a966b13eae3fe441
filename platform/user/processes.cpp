/*
 * Gives each process a slot in the shared table on first use and removes what it owned when it
 * ends. An orderly exit clears its own slot, and other processes clear the slots of those that
 * died without doing so. Process numbers are the slot index plus one, which leaves 0 to mean "not
 * joined" or "table full".
 */
#include "processes.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "handset/host/kernel.h"
#include "queue.h"
#include "sends.h"
#include "window_table.h"

namespace hs::user {

namespace {
std::atomic<uint32_t> g_proc{0};
std::atomic<uint32_t> g_epoch{0};
std::mutex g_join;

// The child must not act under its parent's slot, so it forgets the number and joins afresh when
// needed. The new epoch makes thread state copied from the parent count as stale.
void AfterFork() {
    g_proc.store(0);
    g_epoch.fetch_add(1);
}

std::atomic<bool> g_ending{false};

void AtExit() {
    g_ending.store(true, std::memory_order_relaxed);
    // Taking the number and zeroing it in one step means the slot is forgotten once at most from
    // here.
    uint32_t proc = g_proc.exchange(0);
    if (!proc) return;
    Lock lock;
    ForgetProcess(lock, proc);
}

}  // namespace

bool ProcessEnding() {
    return g_ending.load(std::memory_order_relaxed);
}

uint32_t JoinedProc() {
    return g_proc.load(std::memory_order_acquire);
}

uint32_t ForkEpoch() {
    return g_epoch.load(std::memory_order_relaxed);
}

uint32_t MyProc() {
    uint32_t proc = g_proc.load(std::memory_order_acquire);
    if (proc) return proc;
    std::lock_guard<std::mutex> guard(g_join);
    // Another thread may have joined while this one waited for the mutex.
    if ((proc = g_proc.load())) return proc;
    static bool hooked = [] {
        pthread_atfork(nullptr, nullptr, AfterFork);
        std::atexit(AtExit);
        return true;
    }();
    (void)hooked;
    const uint32_t pid = uint32_t(getpid());
    const kernel::ProcessKey key = kernel::MyProcessKey();
    Lock lock;
    Section& s = State();
    // A record with this pid is an earlier process's that nobody reaped yet.
    for (uint32_t i = 0; i < kMaxProcesses; ++i) {
        if (s.procs[i].used && s.procs[i].pid == pid) ForgetProcess(lock, i + 1);
    }
    for (uint32_t i = 0; i < kMaxProcesses; ++i) {
        ProcessRecord& p = s.procs[i];
        if (p.used) continue;
        p = ProcessRecord{1, pid, key};
        g_proc.store(i + 1, std::memory_order_release);
        return i + 1;
    }
    return 0;
}

void ReapDeadProcesses() {
    MyProc();
    // Nothing ended since the records were last judged: every one of them still lives.
    const uint64_t ends = kernel::ReapEndedProcesses();
    if (__atomic_load_n(&State().processEnds, __ATOMIC_ACQUIRE) == ends) return;
    const uint32_t me = g_proc.load();
    Lock lock;
    Section& s = State();
    for (uint32_t i = 0; i < kMaxProcesses; ++i) {
        const ProcessRecord& p = s.procs[i];
        if (p.used && i + 1 != me && !kernel::ProcessLives(p.key)) ForgetProcess(lock, i + 1);
    }
    // Stores the count read before the scan. A process that ends during the scan makes the counts
    // differ, so the next call scans again.
    __atomic_store_n(&s.processEnds, ends, __ATOMIC_RELEASE);
}

void ReapIfEnded(uint32_t proc) {
    if (!proc || proc > kMaxProcesses || proc == g_proc.load()) return;
    uint64_t key = 0;
    {
        Lock lock;
        const ProcessRecord& p = State().procs[proc - 1];
        if (!p.used) return;
        // The key is copied out so that the kernel is asked after the lock is released.
        key = p.key;
    }
    if (!kernel::ProcessLives(key)) ReapDeadProcesses();
}

// The number must be between 1 and kMaxProcesses. The record is cleared last, which frees the slot
// only once its queues and windows are gone.
void ForgetProcess(Lock& lock, uint32_t proc) {
    Section& s = State();
    ProcessRecord& p = s.procs[proc - 1];
    for (uint32_t q = 1; q <= kMaxQueues; ++q) {
        if (Queue(q).used && Queue(q).proc == proc) ReleaseQueue(lock, q);
    }
    RemoveWindowsSilently(lock, [proc](const WindowRecord& w) { return w.proc == proc; });
    p = ProcessRecord{};
}

}  // namespace hs::user
