// Threads: creation, exit, termination, suspension and the CE priorities (0 to 255, kept as
// given; the host's scheduling is left alone).
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <climits>

#include "calls.h"
#include "futex.h"
#include "handset/host/kernel.h"
#include "handset/kernel.h"
#include "kernel_handle.h"
#include "objects.h"
#include "process_table.h"
#include "thread_record.h"
#include "waits.h"

using namespace hs::kernel;

namespace {
constexpr int kLevelBase = 248;  // THREAD_PRIORITY_TIME_CRITICAL on the CE scale
// 248 + 3 = 251.
constexpr uint32_t kNormalPriority = kLevelBase + THREAD_PRIORITY_NORMAL;
constexpr uint32_t kMaxSuspendCount = 127;
// The control word holds the termination request in bit 0 and the suspend count above it, in steps
// of 2. Suspended twice it is 4, and 5 once terminated as well; 5 / 2 still gives the count 2.
// Zero means that the thread may run.
constexpr uint32_t kTerminated = 1;
constexpr uint32_t kSuspendStep = 2;

// Carries the arguments into the new thread. It is on the heap because CreateThread may return
// before the thread reads it. ThreadMain frees it, or CreateThread does when no thread was
// started.
struct StartBlock {
    LPTHREAD_START_ROUTINE routine;
    LPVOID parameter;
    uint32_t object;
    uint32_t gen;
    uint32_t ref;
};

void* ThreadMain(void* arg) {
    StartBlock start = *static_cast<StartBlock*>(arg);
    delete static_cast<StartBlock*>(arg);
    ThreadRecord& me = CurrentThread();
    // Must come before CheckTerminated, which finds the control word through the record and would
    // see nothing to wait for without it.
    AdoptThreadObject(me, start.object, start.gen, start.ref);
    uint32_t* tid = &Obj(start.object).u.thread.tid;
    // Published before the thread can be held: the creator of a suspended thread may be waiting
    // for this id, and only it may know the handle to resume.
    __atomic_store_n(tid, me.tid, __ATOMIC_RELEASE);
    FutexWake(tid, INT_MAX, FutexScope::Shared);
    CheckTerminated();  // held here while created suspended
    // Kept in the record only; FinishThread copies it to the object unless TerminateThread has
    // already set a code there.
    me.exitCode = start.routine(start.parameter);
    return nullptr;  // the record's end signals the handle with the exit code
}

bool ThreadOf(HANDLE h, Resolved* r) {
    return Resolve(h, r, kThread);
}
}  // namespace

extern "C" HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T dwStackSize,
                               LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                               DWORD dwCreationFlags, LPDWORD lpThreadId) {
    CheckTerminated();
    if (!lpStartAddress) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const uint32_t proc = MyProc();
    uint32_t object, gen, ownRef = 0, handleRef = 0;
    {
        KernelLock lock;
        object = AllocObject(kThread);
        if (object) {
            ThreadState& t = Obj(object).u.thread;
            t.proc = proc;
            t.priority = kNormalPriority;
            // A suspended thread starts with a count of 1, so one ResumeThread lets it go.
            t.control = (dwCreationFlags & CREATE_SUSPENDED) ? kSuspendStep : 0;
            // The object gets two references, one for the running thread and one for the handle.
            // The caller can close the handle while the thread runs, and the object outlives the
            // thread while the handle is open.
            ownRef = AddRef(object, proc, kModeInternal);
            handleRef = ownRef ? AddRef(object, proc, kModeAny) : 0;
            if (!handleRef) {
                if (ownRef) DropRef(lock, ownRef);  // takes the object with it
                object = 0;
            }
        }
        gen = object ? Obj(object).gen : 0;
    }
    if (!object) {
        SetLastError(TableFullError());
        return nullptr;
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Nobody joins the host thread; its end is seen through the thread object.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    size_t defaultStack = 0;
    pthread_attr_getstacksize(&attr, &defaultStack);
    if (dwStackSize > defaultStack) pthread_attr_setstacksize(&attr, dwStackSize);  // never below the host's
    auto* start = new StartBlock{lpStartAddress, lpParameter, object, gen, ownRef};
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, ThreadMain, start);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete start;
        // The thread never ran, so its own reference has to be dropped here along with the
        // handle's.
        KernelLock lock;
        DropRef(lock, handleRef);
        DropRef(lock, ownRef);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (lpThreadId) {
        // The new thread stores its id itself, so wait until it is no longer 0. The loop covers a
        // wake without a change, and the handle's reference keeps the object in place even if the
        // thread has already ended.
        uint32_t* tid = &Obj(object).u.thread.tid;
        while (__atomic_load_n(tid, __ATOMIC_ACQUIRE) == 0) FutexWait(tid, 0, Deadline{}, FutexScope::Shared);
        *lpThreadId = __atomic_load_n(tid, __ATOMIC_ACQUIRE);
    }
    return MakeHandle(object, gen, handleRef, kThread, kModeAny);
}

extern "C" void ExitThread(DWORD dwExitCode) {
    ThreadRecord& me = CurrentThread();
    // Stored first because EndThread does not return; the code is read from the record as the
    // thread finishes.
    me.exitCode = dwExitCode;
    EndThread();
}

extern "C" BOOL TerminateThread(HANDLE hThread, DWORD dwExitCode) {
    CheckTerminated();
    Resolved r;
    if (!ThreadOf(hThread, &r)) return FALSE;
    ThreadRecord& me = CurrentThread();
    // A thread ending itself takes the normal exit and does not return from here.
    if (r.object == me.object) ExitThread(dwExitCode);
    {
        KernelLock lock;
        ThreadState& t = Obj(r.object).u.thread;
        // The first end counts: a thread that has already ended keeps its exit code, and the call
        // still succeeds.
        if (t.ended) return TRUE;
        // The end and its code are recorded now, under the lock, not when the thread gets round to
        // unwinding. FinishThread sees ended and leaves the code alone.
        t.ended = 1;
        t.exitCode = dwExitCode;
        __atomic_or_fetch(&t.control, kTerminated, __ATOMIC_RELEASE);
        // A suspended thread sleeps on this word and must wake to see the termination bit.
        lock.WakeLater(&t.control);
        // A thread blocked in a wait makes no further call by itself, so its wait is completed as
        // aborted.
        if (t.waiter) Complete(lock, t.waiter, kResultAborted);
        if (t.callWait) WakeCallWait(lock, t.callWait);
        // Done here because the thread may run on for a while before its next platform call, and
        // others should not wait that long for its mutexes. The tid is 0 until the thread has
        // started, when it can own none.
        if (t.tid && t.proc) AbandonMutexesOf(lock, t.proc, t.tid);
        Kick(lock, r.object);
    }
    return TRUE;
}

extern "C" BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
    Resolved r;
    if (!ThreadOf(hThread, &r)) return FALSE;
    if (!lpExitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    KernelLock lock;
    const ThreadState& t = Obj(r.object).u.thread;
    *lpExitCode = t.ended ? t.exitCode : STILL_ACTIVE;
    return TRUE;
}

// A thread other than the caller stops at its next platform call.
extern "C" DWORD SuspendThread(HANDLE hThread) {
    Resolved r;
    if (!ThreadOf(hThread, &r)) return 0xFFFFFFFFu;
    DWORD previous;
    {
        KernelLock lock;
        ThreadState& t = Obj(r.object).u.thread;
        // The division drops the termination bit.
        previous = t.control / kSuspendStep;
        if (previous >= kMaxSuspendCount) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0xFFFFFFFFu;
        }
        // An ended thread is not counted up, though the call still returns its count.
        if (!t.ended) __atomic_add_fetch(&t.control, kSuspendStep, __ATOMIC_RELEASE);
    }
    // Suspending oneself blocks here until another thread resumes this one. It has to happen
    // outside the lock, which ResumeThread needs.
    if (r.object == CurrentThread().object) CheckTerminated();
    return previous;
}

extern "C" DWORD ResumeThread(HANDLE hThread) {
    CheckTerminated();
    Resolved r;
    if (!ThreadOf(hThread, &r)) return 0xFFFFFFFFu;
    KernelLock lock;
    ThreadState& t = Obj(r.object).u.thread;
    DWORD previous = t.control / kSuspendStep;
    if (previous > 0) {
        __atomic_sub_fetch(&t.control, kSuspendStep, __ATOMIC_RELEASE);
        // Only the step from 1 to 0 can release the thread, so higher counts wake nobody.
        if (previous == 1) lock.WakeLater(&t.control);
    }
    return previous;
}

extern "C" HANDLE GetCurrentThread(void) {
    return CurrentThreadPseudoHandle();
}

extern "C" DWORD GetCurrentThreadId(void) {
    return CurrentTid();
}

extern "C" BOOL CeSetThreadPriority(HANDLE hThread, int nPriority) {
    CheckTerminated();
    // Checked before the handle, so a bad priority gives ERROR_INVALID_PARAMETER whatever the
    // handle is.
    if (nPriority < 0 || nPriority > 255) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Resolved r;
    if (!ThreadOf(hThread, &r)) return FALSE;
    KernelLock lock;
    Obj(r.object).u.thread.priority = uint32_t(nPriority);
    return TRUE;
}

extern "C" int CeGetThreadPriority(HANDLE hThread) {
    Resolved r;
    if (!ThreadOf(hThread, &r)) return THREAD_PRIORITY_ERROR_RETURN;
    KernelLock lock;
    return int(Obj(r.object).u.thread.priority);
}

extern "C" BOOL SetThreadPriority(HANDLE hThread, int nPriority) {
    // Checked on this scale first, since -1 would become 247, which CeSetThreadPriority accepts.
    if (nPriority < THREAD_PRIORITY_TIME_CRITICAL || nPriority > THREAD_PRIORITY_IDLE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return CeSetThreadPriority(hThread, kLevelBase + nPriority);
}

// A CE priority above the eight levels (0 to 247, real-time on the phone) reads as the highest
// level, THREAD_PRIORITY_TIME_CRITICAL; the CE priority itself is kept.
extern "C" int GetThreadPriority(HANDLE hThread) {
    int priority = CeGetThreadPriority(hThread);
    // The error value is not a priority and must not have the base subtracted.
    if (priority == THREAD_PRIORITY_ERROR_RETURN) return priority;
    return priority < kLevelBase ? THREAD_PRIORITY_TIME_CRITICAL : priority - kLevelBase;
}
