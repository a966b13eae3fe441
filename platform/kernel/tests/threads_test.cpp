/*
 * Exercises thread creation, exit codes, suspension, termination, CE priorities and handle
 * duplication through the public calls. Small thread routines report back through a struct on the
 * test's stack, so each test waits for its thread before that struct goes out of scope. Events
 * hold a thread at a known point while the test inspects it, and the thread handle itself then
 * shows the end. The termination test also counts on a mutex left owned and on a destructor that
 * runs while the ended thread unwinds.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <windows.h>

#include <atomic>
#include <thread>

#include "handset/host/kernel.h"

namespace {

// Shared between a test and its RecordAndReturn thread. The plain fields need no lock: go is set
// before the thread is created, and id is read only after the wait on its handle has succeeded.
struct Seen {
    DWORD id = 0;
    HANDLE go = nullptr;
    std::atomic<bool> ran{false};
};

DWORD WINAPI RecordAndReturn(LPVOID p) {
    auto* seen = static_cast<Seen*>(p);
    seen->id = GetCurrentThreadId();
    seen->ran = true;
    // With go null the thread returns at once. With an event it stays alive until the test sets
    // it, so the test can look at a running thread without a race.
    if (seen->go) WaitForSingleObject(seen->go, INFINITE);
    return 42;
}

TEST(Threads, RunSignalTheirHandleAndKeepTheirExitCode) {
    Seen seen;
    seen.go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD id = 0;
    HANDLE t = CreateThread(nullptr, 0, RecordAndReturn, &seen, 0, &id);
    ASSERT_NE(t, nullptr);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    // The thread cannot have ended yet, because go is still unset. That makes STILL_ACTIVE and the
    // zero wait's timeout certain rather than a matter of timing.
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
    SetEvent(seen.go);
    EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0);  // stays signalled
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(seen.id, id);
    EXPECT_NE(id, GetCurrentThreadId());
    // A null start routine is refused before any thread or object is made, so there is no handle
    // to close.
    EXPECT_FALSE(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    CloseHandle(t);
    CloseHandle(seen.go);
}

TEST(Threads, CreatedSuspendedRunOnlyWhenResumed) {
    Seen seen;
    HANDLE t = CreateThread(nullptr, 0, RecordAndReturn, &seen, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(t, nullptr);
    // The suspend count starts at 1 here. SuspendThread returns the old count 1 and makes it 2,
    // the first ResumeThread returns 2 and leaves 1, so the thread is still held; the second
    // returns 1 and lets it run.
    EXPECT_EQ(WaitForSingleObject(t, 50), WAIT_TIMEOUT);
    EXPECT_FALSE(seen.ran);
    EXPECT_EQ(SuspendThread(t), 1u);
    EXPECT_EQ(ResumeThread(t), 2u);
    EXPECT_EQ(WaitForSingleObject(t, 20), WAIT_TIMEOUT);
    EXPECT_EQ(ResumeThread(t), 1u);
    EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(seen.ran);
    // Resuming a thread whose count is already 0 changes nothing and reports 0, even after its
    // end.
    EXPECT_EQ(ResumeThread(t), 0u);
    CloseHandle(t);
}

DWORD WINAPI ExitEarly(LPVOID) {
    // Does not return, so the exit code is 17 and the 0 below is never delivered.
    ExitThread(17);
    return 0;
}

TEST(Threads, ExitThreadGivesTheExitCode) {
    HANDLE t = CreateThread(nullptr, 0, ExitEarly, nullptr, 0, nullptr);
    EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 17u);
    CloseHandle(t);
}

// What a terminated thread does after it was ended: nothing, only its stack unwinds.
struct Victim {
    // The places where the thread can be when it is ended: blocked on an object, asleep, or in a
    // loop that makes no blocking call.
    enum class Blocks { InWait, InSleep, Computing };
    Blocks how = Blocks::InWait;
    HANDLE ready = nullptr;
    HANDLE mutex = nullptr;
    HANDLE unwound = nullptr;
    // Stays false as long as nothing after the blocking step runs.
    std::atomic<bool> wroteAfter{false};
};

// Runs as the ended thread unwinds; platform calls still work there.
struct UnwindMark {
    Victim* v;
    ~UnwindMark() { SetEvent(v->unwound); }
};

DWORD WINAPI BlockThenWrite(LPVOID p) {
    auto* v = static_cast<Victim*>(p);
    UnwindMark mark{v};
    // Taken before ready is set, so the test knows the mutex is owned when it terminates the
    // thread. It is never released here, which is what makes it abandoned.
    WaitForSingleObject(v->mutex, INFINITE);
    SetEvent(v->ready);
    if (v->how == Victim::Blocks::InWait) {
        HANDLE never = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        WaitForSingleObject(never, INFINITE);
    } else if (v->how == Victim::Blocks::InSleep) {
        Sleep(INFINITE);
    } else {
        for (unsigned spin = 0;; ++spin) {
            // The loop makes no other platform call, so this check, made once in 4096 turns, is
            // the only place where the termination can take effect.
            if ((spin & 0xFFF) == 0) hs::kernel::CheckTerminated();
        }
    }
    // Reached only if a wait or sleep returned to the routine instead of unwinding it.
    v->wroteAfter = true;
    return 0;
}

TEST(Threads, TerminateSignalsAtOnceAndTheThreadWritesNothingAfter) {
    for (auto how : {Victim::Blocks::InWait, Victim::Blocks::InSleep, Victim::Blocks::Computing}) {
        Victim v;
        v.how = how;
        v.ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        v.mutex = CreateMutexW(nullptr, FALSE, nullptr);
        v.unwound = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE t = CreateThread(nullptr, 0, BlockThenWrite, &v, 0, nullptr);
        ASSERT_EQ(WaitForSingleObject(v.ready, INFINITE), WAIT_OBJECT_0);
        EXPECT_TRUE(TerminateThread(t, 0xDEAD));
        // A zero timeout is enough because TerminateThread marks the object ended itself; the
        // handle does not wait for the thread to unwind.
        EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0);
        DWORD code = 0;
        EXPECT_TRUE(GetExitCodeThread(t, &code));
        EXPECT_EQ(code, 0xDEADu);
        // The mutex passes to this thread although its owner never released it. WAIT_ABANDONED_0
        // still grants ownership, so it has to be released below.
        EXPECT_EQ(WaitForSingleObject(v.mutex, INFINITE), WAIT_ABANDONED_0);
        ReleaseMutex(v.mutex);
        // The thread keeps using v until its stack has unwound. Without this wait v could go out
        // of scope under it, and wroteAfter would be checked too early.
        EXPECT_EQ(WaitForSingleObject(v.unwound, INFINITE), WAIT_OBJECT_0);
        EXPECT_FALSE(v.wroteAfter);
        EXPECT_TRUE(GetExitCodeThread(t, &code));
        EXPECT_EQ(code, 0xDEADu);  // its end did not overwrite the code
        for (HANDLE h : {t, v.ready, v.mutex, v.unwound}) CloseHandle(h);
    }
}

TEST(Threads, KeepCePrioritiesOnBothScales) {
    Seen seen;
    seen.go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE t = CreateThread(nullptr, 0, RecordAndReturn, &seen, 0, nullptr);
    EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_NORMAL);
    EXPECT_EQ(CeGetThreadPriority(t), 251);
    // The eight levels 0 to 7 map to the CE priorities 248 to 255, so normal, level 3, is 251.
    for (int level = THREAD_PRIORITY_TIME_CRITICAL; level <= THREAD_PRIORITY_IDLE; ++level) {
        EXPECT_TRUE(SetThreadPriority(t, level));
        EXPECT_EQ(CeGetThreadPriority(t), 248 + level);
        EXPECT_EQ(GetThreadPriority(t), level);
    }
    struct Ce {
        int priority, level;
    };
    // Priorities 100 and 0 lie below 248 and read as the highest level. 250 gives 250 - 248 = 2,
    // above normal, and 255 gives 7, idle.
    for (Ce c : {Ce{100, THREAD_PRIORITY_TIME_CRITICAL}, Ce{0, THREAD_PRIORITY_TIME_CRITICAL},
                 Ce{250, THREAD_PRIORITY_ABOVE_NORMAL}, Ce{255, THREAD_PRIORITY_IDLE}}) {
        EXPECT_TRUE(CeSetThreadPriority(t, c.priority));
        EXPECT_EQ(CeGetThreadPriority(t), c.priority);
        EXPECT_EQ(GetThreadPriority(t), c.level);
    }
    for (int bad : {-1, 256}) {
        EXPECT_FALSE(CeSetThreadPriority(t, bad));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    }
    // The values just outside the levels 0 to 7. Without the check, -1 would become 247 and be
    // accepted as a CE priority.
    for (int bad : {-1, 8}) {
        EXPECT_FALSE(SetThreadPriority(t, bad));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    }
    EXPECT_EQ(CeGetThreadPriority(t), 255);  // refused changes changed nothing
    SetEvent(seen.go);
    WaitForSingleObject(t, INFINITE);
    EXPECT_EQ(CeGetThreadPriority(t), 255);  // still readable after the end
    CloseHandle(t);
    CloseHandle(seen.go);

    // The calling thread, through its pseudo handle, whoever started it.
    std::thread([] {
        // This thread was not made by CreateThread, yet it gets a thread object with the normal
        // priority when one is first needed.
        EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
        EXPECT_TRUE(CeSetThreadPriority(GetCurrentThread(), 100));
        EXPECT_EQ(CeGetThreadPriority(GetCurrentThread()), 100);
        DWORD code = 0;
        EXPECT_TRUE(GetExitCodeThread(GetCurrentThread(), &code));
        EXPECT_EQ(code, STILL_ACTIVE);
        // The thread id is the host's own tid, not a number of the layer's.
        EXPECT_EQ(GetCurrentThreadId(), DWORD(gettid()));
    }).join();
    EXPECT_EQ(CeGetThreadPriority(reinterpret_cast<HANDLE>(uintptr_t(0x1234))), THREAD_PRIORITY_ERROR_RETURN);
}

TEST(Threads, DuplicatedPseudoHandleNamesTheCallingThreadForOthers) {
    HANDLE me = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &me, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    ASSERT_NE(me, GetCurrentThread());
    // Put back below, since the thread that runs this test goes on to run others.
    const int saved = CeGetThreadPriority(GetCurrentThread());
    // Another thread changes this thread's priority through the copy; its own pseudo handle would
    // name itself.
    std::thread([me] { EXPECT_TRUE(CeSetThreadPriority(me, 100)); }).join();
    EXPECT_EQ(CeGetThreadPriority(GetCurrentThread()), 100);
    EXPECT_TRUE(CeSetThreadPriority(GetCurrentThread(), saved));
    EXPECT_TRUE(CloseHandle(me));

    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE copy = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &copy, 0, FALSE,
                                DUPLICATE_CLOSE_SOURCE | DUPLICATE_SAME_ACCESS));
    EXPECT_TRUE(SetEvent(copy));  // the object outlives the closed source
    EXPECT_EQ(WaitForSingleObject(copy, 0), WAIT_OBJECT_0);
    // DUPLICATE_CLOSE_SOURCE ended the old handle, so only the copy is left to close.
    EXPECT_FALSE(SetEvent(event));
    CloseHandle(copy);

    HANDLE none = nullptr;
    // A null source is a bad handle, while a null place for the result, below, is a bad parameter.
    EXPECT_FALSE(DuplicateHandle(GetCurrentProcess(), nullptr, GetCurrentProcess(), &none, 0, FALSE, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), nullptr, 0, FALSE, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

}  // namespace
