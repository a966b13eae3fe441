/*
 * Keeps one record for each thread that needs it and carries out the thread's end. CurrentThread
 * makes the record and ties it to a pthread key, whose destructor, FinishThread, marks the thread
 * object ended, abandons mutexes and drops the thread's reference. Suspension and termination
 * arrive through the object's control word, which the record points to once an object is adopted
 * or made. CheckTerminated reads that word and either holds the thread or unwinds it with
 * EndThread, which leads back to FinishThread.
 */
#include "thread_record.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdlib>

#include "futex.h"
#include "handset/host/kernel.h"
#include "objects.h"
#include "process_table.h"
#include "waits.h"

namespace hs::kernel {

constinit thread_local ThreadRecord* t_record = nullptr;
constinit thread_local uint32_t t_tid = 0;

namespace {
pthread_key_t g_key;
pthread_once_t g_keyOnce = PTHREAD_ONCE_INIT;

constexpr uint32_t kNormalPriority = 251;

// Runs after the thread's thread_local destructors, so that they may still call the platform.
void FinishThread(void* p) {
    auto* r = static_cast<ThreadRecord*>(p);
    uint32_t proc = JoinedProc();
    // A thread with no object that never dealt with a mutex has nothing to finish, so it skips the
    // lock.
    if (proc && (r->object || r->mayOwnMutex)) {
        KernelLock lock;
        if (r->object && Alive(r->object, r->objectGen)) {
            ThreadState& t = Obj(r->object).u.thread;
            // TerminateThread may have ended the object already; its exit code then stays.
            if (!t.ended) {
                t.ended = 1;
                t.exitCode = r->exitCode;
            }
            Kick(lock, r->object);
        }
        if (r->mayOwnMutex) AbandonMutexesOf(lock, proc, r->tid);
        // Dropped last, because the object is used above and this may be the reference that keeps
        // it.
        if (r->ref) DropRef(lock, r->ref);
    }
    if (t_record == r) t_record = nullptr;
    delete r;
}

void MakeKey() {
    pthread_key_create(&g_key, FinishThread);
}

void HoldWhileSuspendedOrEnd(ThreadRecord& r) {
    for (;;) {
        // The termination bit is tested first, so a thread that is both suspended and terminated
        // (3) ends rather than sleeps. With 2 it sleeps, but only if the word still holds the
        // value just read, so a resume in between is not missed.
        uint32_t control = __atomic_load_n(r.control, __ATOMIC_ACQUIRE);
        if (control & 1) EndThread();
        if (control == 0) return;
        FutexWait(r.control, control, Deadline{}, FutexScope::Shared);
    }
}
}  // namespace

uint32_t LearnTid() {
    t_tid = uint32_t(gettid());
    return t_tid;
}

ThreadRecord& CurrentThread() {
    if (t_record) return *t_record;
    pthread_once(&g_keyOnce, MakeKey);
    auto* r = new ThreadRecord;
    r->tid = CurrentTid();
    t_record = r;
    // The destructor runs only for a value that is not null, so this is what makes FinishThread
    // run at exit.
    pthread_setspecific(g_key, r);
    return *r;
}

bool EnsureThreadObject(ThreadRecord& r) {
    if (r.object) return true;
    const uint32_t proc = MyProc();
    KernelLock lock;
    uint32_t object = 0;
    ProcessSlot& p = Slot(proc);
    // On Linux the main thread's tid equals the process id.
    if (r.tid == uint32_t(getpid()) && p.thread && Alive(p.thread, p.threadGen) &&
        !Obj(p.thread).u.thread.ended) {
        object = p.thread;  // the primary thread's object, made by the parent
    } else {
        object = AllocObject(kThread);
        if (!object) return false;
        ThreadState& t = Obj(object).u.thread;
        t.tid = r.tid;
        t.proc = proc;
        t.priority = kNormalPriority;
    }
    uint32_t ref = AddRef(object, proc, kModeInternal);
    if (!ref) {
        // Only an object made here is thrown away; the one from the parent belongs to the process
        // slot.
        if (object != p.thread) DiscardObject(object);
        return false;
    }
    r.object = object;
    r.objectGen = Obj(object).gen;
    r.ref = ref;
    r.control = &Obj(object).u.thread.control;
    return true;
}

void AdoptThreadObject(ThreadRecord& r, uint32_t object, uint32_t gen, uint32_t ref) {
    r.object = object;
    r.objectGen = gen;
    r.ref = ref;
    r.control = &Obj(object).u.thread.control;
}

void EndThread() {
    ThreadRecord& r = CurrentThread();
    // Makes TerminationAsked answer false from now on, so destructors can call the platform during
    // unwinding without starting a second end.
    r.ending = true;
    if (r.tid == uint32_t(getpid())) {
        // The primary thread: the process ends with it, as on the phone.
        uint32_t code = r.exitCode;
        // If TerminateThread ended this thread, its code is in the object and replaces the one in
        // the record.
        if (r.object) {
            KernelLock lock;
            if (Alive(r.object, r.objectGen) && Obj(r.object).u.thread.ended)
                code = Obj(r.object).u.thread.exitCode;
        }
        std::exit(int(code));
    }
    // Unwinds the stack first, then runs the key's destructor.
    pthread_exit(nullptr);
}

void ForgetThreadsAfterFork() {
    // Clears the key so that FinishThread does not run in the child on the parent's record and
    // mark the parent's thread as ended.
    if (t_record) pthread_setspecific(g_key, nullptr);
    t_record = nullptr;
    t_tid = 0;
}

void CheckTerminated() {
    // The record exists here, since TerminationAsked is false without one.
    if (TerminationAsked()) HoldWhileSuspendedOrEnd(*t_record);
}

}  // namespace hs::kernel
