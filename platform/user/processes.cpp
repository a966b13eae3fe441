#include "processes.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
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

void AfterFork() {
    g_proc.store(0);
    g_epoch.fetch_add(1);
}

void AtExit() {
    uint32_t proc = g_proc.exchange(0);
    if (!proc) return;
    Lock lock;
    ForgetProcess(lock, proc);
}

bool Listed(const ProcessRecord& p, const std::vector<kernel::ProcessEntry>& live) {
    for (const auto& e : live) {
        if (e.pid == p.pid && (p.startNs == 0 || e.startTimeNs == p.startNs)) return true;
    }
    return false;
}
}  // namespace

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
    if ((proc = g_proc.load())) return proc;
    static bool hooked = [] {
        pthread_atfork(nullptr, nullptr, AfterFork);
        std::atexit(AtExit);
        return true;
    }();
    (void)hooked;
    const uint32_t pid = uint32_t(getpid());
    int64_t startNs = 0;
    for (const auto& e : kernel::ListProcesses()) {
        if (e.pid == pid) startNs = e.startTimeNs;
    }
    Lock lock;
    Section& s = State();
    // A record with this pid is an earlier process's that nobody reaped yet.
    for (uint32_t i = 0; i < kMaxProcesses; ++i) {
        if (s.procs[i].used && s.procs[i].pid == pid) ForgetProcess(lock, i + 1);
    }
    for (uint32_t i = 0; i < kMaxProcesses; ++i) {
        ProcessRecord& p = s.procs[i];
        if (p.used) continue;
        p = ProcessRecord{1, pid, startNs, ++s.procSeq};
        g_proc.store(i + 1, std::memory_order_release);
        return i + 1;
    }
    return 0;
}

void ReapDeadProcesses() {
    MyProc();
    const uint64_t seen = __atomic_load_n(&State().procSeq, __ATOMIC_ACQUIRE);
    auto live = kernel::ListProcesses();
    const uint32_t me = g_proc.load();
    Lock lock;
    Section& s = State();
    for (uint32_t i = 0; i < kMaxProcesses; ++i) {
        const ProcessRecord& p = s.procs[i];
        if (!p.used || i + 1 == me || p.seq > seen || Listed(p, live)) continue;
        ForgetProcess(lock, i + 1);
    }
}

void ReapIfGone(uint32_t pid) {
    if (pid && ::kill(pid_t(pid), 0) == -1 && errno == ESRCH) ReapDeadProcesses();
}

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
