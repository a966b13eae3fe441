/*
 * Gives this process a numbered slot in the table shared by the handset's processes, and clears
 * slots whose process has ended. The first MyProc call adopts the slot a parent reserved or claims
 * a free one, starts a thread that takes the slot's life lock, and then marks the slot alive. That
 * order matters, because an alive slot with a free life lock counts as ended. Ends are noticed by
 * a watcher blocked on the life lock, by a trylock, or by waitpid for own children, and these
 * paths meet in ReapSlot. Claiming and clearing a slot need the kernel lock.
 */
#include "process_table.h"

#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "calls.h"
#include "futex.h"
#include "handset/host/kernel.h"
#include "handset/host/text.h"
#include "kernel_handle.h"
#include "objects.h"
#include "thread_record.h"
#include "waits.h"

namespace hs::kernel {

namespace {
// State private to this process. AttachSlow fills gen, object and objectGen before it stores proc
// with release order, so a thread that reads a nonzero proc with acquire order may read the other
// three without a lock.
struct Me {
    std::atomic<uint32_t> proc{0};
    uint32_t gen = 0;
    uint32_t object = 0;
    uint32_t objectGen = 0;
    std::mutex attach;
    std::mutex lock;  // taken after the kernel lock, never before it
    // Keys of slots that a WatchMain thread is watching; a key stays until its thread finishes,
    // which keeps it to one thread per process watched.
    std::set<uint64_t> watching;
    // Keys of children whose end waitpid will report. ReapIfDead and WatchProcesses pass over
    // them, because a life lock tells that a process ended but not with what code.
    std::set<uint64_t> children;
};

Me* g_me = nullptr;
// The slot the parent reserved (HANDSET_PROCESS "slot:gen"), read before main.
uint32_t g_reservedProc = 0;
uint32_t g_reservedGen = 0;

// Slot in the high half, generation in the low half: slot 3, generation 5 gives
// 0x0000000300000005. MyProcessKey packs the halves the other way round, so the two kinds of key
// must not be mixed.
uint64_t Key(uint32_t proc, uint32_t gen) {
    return (uint64_t(proc) << 32) | gen;
}

void AfterFork() {
    // The child is a new process: it joins anew, and what it copied of the parent is not its own.
    g_me = new Me;
    // fork copies just the calling thread, so the life thread does not exist in the child. The new
    // Me has proc 0, which sends the next MyProc through AttachSlow, and fresh mutexes, since a
    // copied one could be locked by a thread that is not there.
    ForgetThreadsAfterFork();
    NewHandleEpoch();
}

// The static's initializer runs once even when several threads arrive together. The result is read
// from g_me on each call, because AfterFork replaces the object in a forked child while the static
// stays initialized there.
Me& TheMe() {
    static bool made = [] {
        g_me = new Me;  // outlives static destructors that still close handles
        pthread_atfork(nullptr, nullptr, AfterFork);
        return true;
    }();
    (void)made;
    return *g_me;
}

[[noreturn]] void Die(const char* why) {
    std::fprintf(stderr, "handset: kernel: %s\n", why);
    std::abort();
}

int64_t RealtimeNs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Cuts the name to kNameChars - 1 characters, so that the terminator fits in the fixed array.
void SetProgram(ProcessSlot& p, const std::wstring& name) {
    size_t n = std::min<size_t>(name.size(), kNameChars - 1);
    std::wmemcpy(p.program, name.data(), n);
    p.program[n] = 0;
}

std::wstring HostProgramName() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::wstring(L"?") : FromUtf8(exe.filename().string());
}

// The start time guards against a reused pid: if the slot recorded 9000 ticks and the pid now
// shows 12000, the process meant is gone. With startTicks 0 nothing was recorded, and any process
// with that pid counts.
bool Exists(uint32_t pid, uint64_t startTicks) {
    uint64_t t = StartTicksOf(pid_t(pid));
    return t != 0 && (startTicks == 0 || t == startTicks);
}

// Takes the first free slot, or returns 0 when there is none; the caller holds the kernel lock.
// The slot is left in the starting state, with pid 0 until the process or its parent fills it in.
uint32_t ClaimSlot() {
    for (uint32_t proc = 1; proc <= kMaxProcesses; ++proc) {
        ProcessSlot& p = Slot(proc);
        if (p.state != kSlotFree) continue;
        // The new generation makes old references to the slot fail: someone still holding slot 3,
        // generation 7 finds generation 8 and knows that the process it meant has gone.
        uint32_t gen = p.gen + 1;
        p.gen = gen;
        p.pid = p.parentPid = 0;
        p.object = p.objectGen = p.thread = p.threadGen = 0;
        p.exitCode = p.exitKnown = 0;
        p.startTicks = 0;
        p.startNs = 0;
        p.program[0] = 0;
        p.state = kSlotStarting;
        return proc;
    }
    return 0;
}

// Accepts the reserved slot if it is still the same reservation and has not been joined. The pid
// may be 0 or already ours, because the parent's ChildStarted can run before or after this. With 0
// returned, AttachSlow claims an ordinary slot.
uint32_t AdoptReserved(uint32_t pid) {
    if (!g_reservedProc || g_reservedProc > kMaxProcesses) return 0;
    ProcessSlot& p = Slot(g_reservedProc);
    if (p.gen != g_reservedGen || p.state != kSlotStarting || (p.pid != 0 && p.pid != pid)) return 0;
    return g_reservedProc;
}

// Handed from StartLifeThread to LifeMain; it lives on the creator's stack, and ready is the futex
// word the creator sleeps on.
struct LifeStart {
    pthread_mutex_t* life;
    uint32_t ready;
};

void* LifeMain(void* arg) {
    auto* start = static_cast<LifeStart*>(arg);
    pthread_mutex_t* life = start->life;
    int rc = pthread_mutex_lock(life);
    if (rc == EOWNERDEAD) {
        pthread_mutex_consistent(life);  // the slot's last process died; it is ours now
    } else if (rc != 0) {
        Die("cannot take the process's life lock");
    }
    // Set after the lock is held, so StartLifeThread cannot return, and the slot cannot be marked
    // alive, before other processes would find the life lock busy.
    __atomic_store_n(&start->ready, 1, __ATOMIC_RELEASE);
    FutexWake(&start->ready, 1, FutexScope::Private);
    uint32_t never = 0;
    // The loop absorbs early returns from the wait. This thread must not end while the process
    // runs: the lock belongs to the thread, and its end would look to others like the end of the
    // process.
    for (;;) FutexWait(&never, 0, Deadline{}, FutexScope::Private);
    return nullptr;
}

// The life thread holds the life lock until the process ends; it blocks every signal so that
// no handler ever runs on it.
void StartLifeThread(uint32_t proc) {
    LifeStart start{&Slot(proc).life, 0};
    sigset_t all, old;
    sigfillset(&all);
    // A new thread inherits its creator's signal mask, so the signals are blocked before
    // pthread_create and the old mask is put back after it. Blocking them inside LifeMain would
    // leave a gap in which a handler could run there.
    pthread_sigmask(SIG_SETMASK, &all, &old);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, LifeMain, &start);
    pthread_attr_destroy(&attr);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (rc != 0) Die("cannot start the life thread");
    while (!__atomic_load_n(&start.ready, __ATOMIC_ACQUIRE)) {
        FutexWait(&start.ready, 0, Deadline{}, FutexScope::Private);
    }
}

// The exit status as exit() hands it over, all 32 bits of it; a parent's waitpid sees only 8.
void RecordExit(int status, void*) {
    uint32_t proc = JoinedProc();
    if (!proc) return;
    ProcessSlot& p = Slot(proc);
    // The first status recorded stays. The pid test keeps a process from writing into a slot that
    // belongs to another one.
    if (p.pid != uint32_t(getpid()) || __atomic_load_n(&p.exitKnown, __ATOMIC_ACQUIRE)) return;
    p.exitCode = uint32_t(status);
    // The flag is stored after the code with release order, so whoever sees exitKnown set also
    // finds the code.
    __atomic_store_n(&p.exitKnown, 1, __ATOMIC_RELEASE);
}

uint32_t AttachSlow() {
    Me& me = TheMe();
    std::lock_guard<std::mutex> guard(me.attach);
    // Another thread may have joined while this one waited for the attach mutex; without this
    // second look the process would take two slots.
    if (uint32_t joined = me.proc.load(std::memory_order_acquire)) return joined;
    const uint32_t pid = uint32_t(getpid());
    uint32_t proc = 0;
    {
        KernelLock lock;
        // Clearing ended processes first gives their slots back before one is looked for, so the
        // table counts as full only when the slots are really in use.
        for (uint32_t i = 1; i <= kMaxProcesses; ++i) ReapIfDead(lock, i);
        proc = AdoptReserved(pid);
        if (!proc) {
            proc = ClaimSlot();
            if (!proc) Die("the handset's process table is full");
            SetProgram(Slot(proc), HostProgramName());
            Slot(proc).parentPid = uint32_t(getppid());
        }
        ProcessSlot& p = Slot(proc);
        p.pid = pid;
        p.startTicks = StartTicksOf(pid_t(pid));
        p.startNs = RealtimeNs();
        // An adopted slot already has the process object that the parent's handle names, and it
        // must be kept, or the parent would wait on an object that never ends. A slot claimed here
        // has none yet.
        if (!p.object || !Alive(p.object, p.objectGen)) {
            uint32_t object = AllocObject(kProcess);
            if (!object || !AddRef(object, proc, kModeInternal)) Die("the handset's object table is full");
            p.object = object;
            p.objectGen = Obj(object).gen;
        }
        ProcessState& ps = Obj(p.object).u.process;
        ps.pid = pid;
        ps.proc = proc;
        ps.procGen = p.gen;
        me.gen = p.gen;
        me.object = p.object;
        me.objectGen = p.objectGen;
    }
    // Done without the kernel lock. LifeMain may have to wait for a WatchMain thread that holds
    // the same life lock and is itself waiting for the kernel lock, so holding it here could block
    // both for good.
    StartLifeThread(proc);
    {
        KernelLock lock;
        Slot(proc).state = kSlotAlive;
        // Wakes watchers that sleep in WatchMain because the slot was still starting; they can now
        // block on the life lock.
        lock.WakeLater(&Slot(proc).state);
    }
    static bool exitHook = (on_exit(RecordExit, nullptr), true);
    (void)exitHook;
    me.proc.store(proc, std::memory_order_release);
    return proc;
}

// Runs on its own thread for one (proc, gen) pair. It waits for the slot to leave the starting
// state, then blocks on the life lock, which it gets when the holder ends.
void WatchMain(uint32_t proc, uint32_t gen) {
    ProcessSlot& p = Slot(proc);
    bool watch = false;
    for (;;) {
        uint32_t state;
        {
            KernelLock lock;
            // A changed generation means that the watched process has gone and the slot serves
            // another, which is treated like a free slot: there is nothing left to watch.
            state = p.gen == gen ? p.state : uint32_t(kSlotFree);
        }
        if (state == kSlotAlive) watch = true;
        if (state != kSlotStarting) break;
        // Still joining: it holds no life lock yet.
        FutexWait(&p.state, kSlotStarting, Deadline{}, FutexScope::Shared);
    }
    if (watch) {
        // Taken before the kernel lock, so that this long wait holds up nobody else. ReapIfDead
        // uses the opposite order and therefore only tries the life lock.
        int rc = pthread_mutex_lock(&p.life);
        {
            // Holding the life lock proves that whoever is alive in the slot has ended.
            KernelLock lock;
            if (p.state == kSlotAlive) ReapSlot(lock, proc, kUnknownExitCode);
        }
        // A robust mutex that is unlocked after EOWNERDEAD without being made consistent can never
        // be locked again, and the next process in this slot would fail to take it.
        if (rc == EOWNERDEAD) pthread_mutex_consistent(&p.life);
        if (rc == 0 || rc == EOWNERDEAD) pthread_mutex_unlock(&p.life);
    }
    Me& me = TheMe();
    std::lock_guard<std::mutex> guard(me.lock);
    me.watching.erase(Key(proc, gen));
}

// Waits for one child and turns its status into a code: exit(3) gives 3, death by signal 9 gives
// 128 + 9 = 137, and a failed waitpid leaves the code unknown.
void ChildWatchMain(pid_t pid, ChildEntry child) {
    int status = 0;
    pid_t r;
    do {
        r = waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    uint32_t code = kUnknownExitCode;
    if (r == pid && WIFEXITED(status)) code = uint32_t(WEXITSTATUS(status));
    if (r == pid && WIFSIGNALED(status)) code = 128 + uint32_t(WTERMSIG(status));
    {
        KernelLock lock;
        ProcessSlot& p = Slot(child.proc);
        if (p.gen == child.gen && p.state != kSlotFree) {
            ReapSlot(lock, child.proc, code);
        } else if (Alive(child.object, child.objectGen)) {
            // The slot was already reaped, for instance by another process that saw the free life
            // lock and could not know the code. The process object can still be given the code
            // that waitpid returned.
            ProcessState& ps = Obj(child.object).u.process;
            if (!ps.exitKnown && code != kUnknownExitCode) {
                ps.exitCode = code;
                ps.exitKnown = 1;
            }
        }
        // waitRef has kept the process object for this thread, so it is dropped only after the
        // exit code has been written.
        DropRef(lock, child.waitRef);
        Me& me = TheMe();
        std::lock_guard<std::mutex> guard(me.lock);
        me.children.erase(Key(child.proc, child.gen));
    }
}

// A process that CreateProcess started joins the table before main, so that it is listed and
// its exit code kept however little it calls the platform.
__attribute__((constructor)) void JoinIfStarted() {
    const char* env = std::getenv("HANDSET_PROCESS");
    if (!env) return;
    unsigned proc = 0, gen = 0;
    if (std::sscanf(env, "%u:%u", &proc, &gen) == 2) {
        g_reservedProc = proc;
        g_reservedGen = gen;
    }
    unsetenv("HANDSET_PROCESS");  // it names this process only, not the ones it starts
    if (!g_reservedProc) return;
    // The reserved slot is adopted here. AttachSlow reads g_reservedProc and g_reservedGen, so
    // both must be set before this call.
    MyProc();
    EnsureThreadObject(CurrentThread());  // the main thread takes the object its parent's handle names
}
}  // namespace

uint32_t MyProc() {
    if (g_me) {
        if (uint32_t proc = g_me->proc.load(std::memory_order_acquire)) return proc;
    }
    return AttachSlow();
}

uint32_t JoinedProc() {
    return g_me ? g_me->proc.load(std::memory_order_acquire) : 0;
}

void MyProcessObject(uint32_t* object, uint32_t* gen) {
    MyProc();
    *object = g_me->object;
    *gen = g_me->objectGen;
}

namespace {
// Adds a slot with its present generation, once. Slot 0, this process and repeats are skipped, and
// when the array is full the request is dropped. The caller holds the kernel lock, so the
// generation read belongs to the process meant.
void AddWatch(uint32_t proc, uint32_t myProc, WatchRequest* requests, size_t* count, size_t capacity) {
    if (!proc || proc == myProc || proc > kMaxProcesses) return;
    WatchRequest request{proc, Slot(proc).gen};
    for (size_t i = 0; i < *count; ++i) {
        if (requests[i].proc == request.proc && requests[i].gen == request.gen) return;
    }
    if (*count < capacity) requests[(*count)++] = request;
}
}  // namespace

void AddWatchFor(uint32_t object, uint8_t mode, uint32_t myProc, WatchRequest* requests, size_t* count,
                 size_t capacity) {
    const Object& o = Obj(object);
    if (o.kind == kMutex && o.u.mutex.ownerTid)
        AddWatch(o.u.mutex.ownerProc, myProc, requests, count, capacity);
    if (o.kind == kProcess && !o.u.process.ended)
        AddWatch(o.u.process.proc, myProc, requests, count, capacity);
    if (o.kind == kThread && !o.u.thread.ended) AddWatch(o.u.thread.proc, myProc, requests, count, capacity);
    if (o.kind == kQueue && (mode == kModeReadOp || mode == kModeWriteOp)) {
        // A reader waits for what writers do and a writer for what readers do, so the processes to
        // watch are those with a reference in the opposite mode.
        const uint8_t peer = mode == kModeReadOp ? kModeWrite : kModeRead;
        const Section& s = Shared();
        for (uint32_t ref = 1; ref <= s.refHigh; ++ref) {
            const RefRecord& r = s.refs[ref - 1];
            if (r.used && r.object == object && r.mode == peer)
                AddWatch(r.proc, myProc, requests, count, capacity);
        }
    }
}

void ReapHoldersIfDead(KernelLock& lock, uint32_t object, uint8_t mode) {
    // Room for one entry per slot is enough: AddWatch drops repeats, and generations cannot change
    // under the kernel lock.
    WatchRequest holders[kMaxProcesses];
    size_t count = 0;
    const Section& s = Shared();
    for (uint32_t ref = 1; ref <= s.refHigh; ++ref) {
        const RefRecord& r = s.refs[ref - 1];
        if (r.used && r.object == object && (mode == kAnyHolder || r.mode == mode)) {
            AddWatch(r.proc, JoinedProc(), holders, &count, kMaxProcesses);
        }
    }
    // Reaping is a second pass because ReapSlot drops references, which would change the table
    // while the loop above is still reading it.
    for (size_t i = 0; i < count; ++i) ReapIfDead(lock, holders[i].proc);
}

void WatchProcesses(const WatchRequest* requests, size_t count) {
    if (count == 0) return;
    Me& me = TheMe();
    for (size_t i = 0; i < count; ++i) {
        uint64_t key = Key(requests[i].proc, requests[i].gen);
        {
            std::lock_guard<std::mutex> guard(me.lock);
            // insert tells in the same step whether the key was already there, so two threads
            // asking for the same process start a single watcher.
            if (me.children.count(key) || !me.watching.insert(key).second) continue;
        }
        try {
            std::thread(WatchMain, requests[i].proc, requests[i].gen).detach();
        } catch (...) {
            std::lock_guard<std::mutex> guard(me.lock);
            // No thread came to be, so the key is taken out again; otherwise later requests would
            // believe the process is being watched.
            me.watching.erase(key);
        }
    }
}

bool IsMyChild(uint32_t proc, uint32_t gen) {
    Me& me = TheMe();
    std::lock_guard<std::mutex> guard(me.lock);
    return me.children.count(Key(proc, gen)) != 0;
}

// An own child is skipped because ChildWatchMain will reap it with its real exit code, while a
// reap from here would record it as unknown.
void ReapIfDead(KernelLock& lock, uint32_t proc) {
    ProcessSlot& p = Slot(proc);
    if (p.state == kSlotFree || proc == JoinedProc() || IsMyChild(proc, p.gen)) return;
    if (p.state == kSlotAlive) {
        // A trylock, because the kernel lock is held: waiting here would stall the other
        // processes, and could deadlock with WatchMain, which holds the life lock while it waits
        // for the kernel lock. EBUSY means the life thread, or a watcher about to reap, has it.
        int rc = pthread_mutex_trylock(&p.life);
        if (rc == EBUSY) return;
        ReapSlot(lock, proc, kUnknownExitCode);
        if (rc == EOWNERDEAD) pthread_mutex_consistent(&p.life);
        // A starting slot with pid 0 fits neither branch: its parent has reserved it but not yet
        // reported a pid, so nothing can be said about its process.
        if (rc == 0 || rc == EOWNERDEAD) pthread_mutex_unlock(&p.life);
    } else if (p.pid != 0 && !Exists(p.pid, p.startTicks)) {
        ReapSlot(lock, proc, kUnknownExitCode);  // started, but ended before it joined
    }
}

void ReapSlot(KernelLock& lock, uint32_t proc, uint32_t fallbackExitCode) {
    Section& s = Shared();
    ProcessSlot& p = Slot(proc);
    // Several processes may notice the same end. The first to get the kernel lock does the work,
    // and the others find the slot free.
    if (p.state == kSlotFree) return;
    const bool known = p.exitKnown || fallbackExitCode != kUnknownExitCode;
    // A code left by RecordExit wins over the caller's: after exit(300) waitpid shows 44, the low
    // 8 bits, but the slot still holds 300.
    const uint32_t code = p.exitKnown ? p.exitCode : fallbackExitCode;
    for (uint32_t w = 1; w <= s.waiterHigh; ++w) {
        if (s.waiters[w - 1].state != kWaiterFree && s.waiters[w - 1].proc == proc) DiscardWaiter(w);
    }
    AbandonMutexesOf(lock, proc, 0);
    EndCallsOf(lock, proc);
    for (uint32_t i = 1; i <= s.objectHigh; ++i) {
        Object& o = Obj(i);
        if (o.kind != kThread || o.u.thread.proc != proc) continue;
        // A thread that ended earlier keeps its own exit code; one still running takes the code of
        // the process.
        if (!o.u.thread.ended) {
            o.u.thread.ended = 1;
            o.u.thread.exitCode = code;
        }
        // Cleared so that the next process to use this slot number is not taken for the thread's
        // owner.
        o.u.thread.proc = 0;
        Kick(lock, i);
    }
    if (p.object && Alive(p.object, p.objectGen)) {
        ProcessState& ps = Obj(p.object).u.process;
        ps.ended = 1;
        ps.exitCode = code;
        ps.exitKnown = known;
        ps.proc = 0;
        Kick(lock, p.object);
    }
    p.state = kSlotFree;
    p.pid = 0;
    __atomic_add_fetch(&s.processEnds, 1, __ATOMIC_RELEASE);
    lock.WakeLater(&p.state);
    // References go last: the slot's own references to its process and thread objects are among
    // them, and the steps above still use those objects.
    DropRefsOf(lock, proc);
}

bool ReserveChild(const std::wstring& program, ChildEntry* child) {
    // Joining takes the kernel lock itself, so it has to be done before the lock below.
    const uint32_t me = MyProc();
    KernelLock lock;
    uint32_t proc = ClaimSlot();
    if (!proc) return false;
    ProcessSlot& p = Slot(proc);
    p.parentPid = uint32_t(getpid());
    SetProgram(p, program);
    uint32_t object = AllocObject(kProcess);
    uint32_t thread = object ? AllocObject(kThread) : 0;
    if (!thread) {
        // Nothing refers to the new process object yet, so it is discarded directly and the slot
        // is simply marked free.
        if (object) DiscardObject(object);
        p.state = kSlotFree;
        return false;
    }
    Obj(object).u.process.proc = proc;
    Obj(object).u.process.procGen = p.gen;
    Obj(thread).u.thread.proc = proc;
    Obj(thread).u.thread.priority = 251;
    p.object = object;
    p.objectGen = Obj(object).gen;
    p.thread = thread;
    p.threadGen = Obj(thread).gen;
    ChildEntry c;
    c.proc = proc;
    c.gen = p.gen;
    c.object = object;
    c.objectGen = p.objectGen;
    c.thread = thread;
    c.threadGen = p.threadGen;
    bool ok = AddRef(object, proc, kModeInternal) && AddRef(thread, proc, kModeInternal);
    c.processRef = ok ? AddRef(object, me, kModeAny) : 0;
    c.threadRef = c.processRef ? AddRef(thread, me, kModeAny) : 0;
    // Each AddRef is tried only if the one before it succeeded, so waitRef alone tells whether the
    // whole chain worked. The first two references belong to the child's slot, the last three to
    // this process.
    c.waitRef = c.threadRef ? AddRef(object, me, kModeInternal) : 0;
    if (!c.waitRef) {
        // ReapSlot drops what the child's slot holds; the references owned by this process are not
        // among those and are dropped one by one.
        if (c.processRef) DropRef(lock, c.processRef);
        if (c.threadRef) DropRef(lock, c.threadRef);
        ReapSlot(lock, proc, 0);
        return false;
    }
    {
        Me& m = TheMe();
        std::lock_guard<std::mutex> guard(m.lock);
        // Entered while the kernel lock is still held, so no other thread here can see the slot in
        // use without knowing it for a child.
        m.children.insert(Key(proc, c.gen));
    }
    *child = c;
    return true;
}

void ChildStarted(const ChildEntry& child, pid_t pid) {
    {
        KernelLock lock;
        ProcessSlot& p = Slot(child.proc);
        // The child runs already and may have joined, or even ended and been reaped. The
        // generation shows whether the slot is still its own, and fields it has filled in are
        // kept.
        if (p.gen == child.gen && p.state != kSlotFree) {
            if (!p.pid) p.pid = uint32_t(pid);
            if (!p.startTicks) p.startTicks = StartTicksOf(pid);
            if (!p.startNs) p.startNs = RealtimeNs();
        }
        if (Alive(child.object, child.objectGen)) Obj(child.object).u.process.pid = uint32_t(pid);
        // On Linux the main thread's id equals the pid.
        if (Alive(child.thread, child.threadGen)) Obj(child.thread).u.thread.tid = uint32_t(pid);
    }
    try {
        std::thread(ChildWatchMain, pid, child).detach();
    } catch (...) {
        // Without the waiting thread the child is reaped by its life lock like any other.
        Me& me = TheMe();
        std::lock_guard<std::mutex> guard(me.lock);
        me.children.erase(Key(child.proc, child.gen));
    }
}

// For a reserved child that was not started: no ChildWatchMain thread exists, so waitRef and the
// children key, which that thread would clear, are cleared here.
void ChildFailed(const ChildEntry& child) {
    KernelLock lock;
    DropRef(lock, child.processRef);
    DropRef(lock, child.threadRef);
    DropRef(lock, child.waitRef);
    if (Slot(child.proc).gen == child.gen) ReapSlot(lock, child.proc, 0);
    Me& me = TheMe();
    std::lock_guard<std::mutex> guard(me.lock);
    me.children.erase(Key(child.proc, child.gen));
}

uint64_t StartTicksOf(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    FILE* f = std::fopen(path, "re");
    if (!f) return 0;
    char buf[1024];
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    // Field 22 (start time) counts from the state, field 3, after the command's parenthesis.
    const char* at = std::strrchr(buf, ')');
    if (!at) return 0;
    at += 2;
    for (int field = 3; field < 22 && *at; ++at) {
        if (*at == ' ') ++field;
    }
    return std::strtoull(at, nullptr, 10);
}

ProcessKey MyProcessKey() {
    const uint32_t proc = MyProc();
    // MyProc has run by now, so g_me is set and its gen is filled in.
    return (uint64_t(g_me->gen) << 32) | proc;
}

bool ProcessLives(ProcessKey key) {
    const uint32_t proc = uint32_t(key);
    const uint32_t gen = uint32_t(key >> 32);
    if (proc == 0 || proc > kMaxProcesses) return false;
    MyProc();
    KernelLock lock;
    if (Slot(proc).gen != gen) return false;
    ReapIfDead(lock, proc);
    // A reap frees the slot but leaves its generation as it was until the next claim, so the state
    // has to be checked as well.
    return Slot(proc).gen == gen && Slot(proc).state != kSlotFree;
}

uint64_t ReapEndedProcesses() {
    MyProc();
    KernelLock lock;
    for (uint32_t proc = 1; proc <= kMaxProcesses; ++proc) ReapIfDead(lock, proc);
    // The count grows with each slot reaped, also for a child that never ran. An unchanged value
    // means that no process has ended since the last look.
    return Shared().processEnds;
}

std::vector<ProcessEntry> ListProcesses() {
    MyProc();
    std::vector<ProcessEntry> list;
    KernelLock lock;
    for (uint32_t proc = 1; proc <= kMaxProcesses; ++proc) {
        ReapIfDead(lock, proc);
        const ProcessSlot& p = Slot(proc);
        // A slot with pid 0 is reserved for a child whose pid is not known yet, so there is
        // nothing to list.
        if (p.state == kSlotFree || p.pid == 0) continue;
        list.push_back(ProcessEntry{p.pid, p.startNs, std::wstring(p.program)});
    }
    return list;
}

}  // namespace hs::kernel
