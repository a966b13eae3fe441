/*
 * Checks the wait calls: which object a wait on several takes, how timeouts and bad arguments come
 * back, what a wait costs, and how a thread's message queue joins in. Handles of different kinds
 * go into one array, and their position there is the result the tests expect. Auto-reset events
 * and semaphores are used up by a successful wait, so the order of the steps matters and later
 * waits often prove what an earlier one took or left.
 */
#include <gtest/gtest.h>
#include <time.h>
#include <windows.h>

#include <chrono>
#include <thread>

#include "handset/host/kernel.h"
#include "kernel_test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point start) {
    // The cast rounds down, so a result of 60 means that at least 60 whole milliseconds have
    // passed.
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

DWORD WINAPI WaitThenReturnFive(LPVOID go) {
    WaitForSingleObject(static_cast<HANDLE>(go), INFINITE);
    return 5;
}

TEST(Waits, TakeAnyOfAMixLowestIndexFirst) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE semaphore = CreateSemaphoreW(nullptr, 0, 1, nullptr);
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, WaitThenReturnFive, go, 0, nullptr);
    // Named so that the child process, which gets the name on its command line, can wait for it.
    // The child then exits with the last number on that line, 7.
    HANDLE childGo = CreateEventW(nullptr, TRUE, FALSE, L"kernel.mix.go");
    PROCESS_INFORMATION pi{};
    wchar_t line[] = L"wait-event kernel.mix.go 7";
    ASSERT_TRUE(CreateProcessW(kernel_test::kChildCeName, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               nullptr, &pi))
        << GetLastError();

    // The position here is the index a wait returns: event 0, semaphore 1, thread 2, process 3.
    HANDLE all[] = {event, semaphore, thread, pi.hProcess};
    EXPECT_EQ(WaitForMultipleObjects(4, all, FALSE, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForMultipleObjects(4, all, FALSE, 20), WAIT_TIMEOUT);

    ReleaseSemaphore(semaphore, 1, nullptr);
    EXPECT_EQ(WaitForMultipleObjects(4, all, FALSE, INFINITE), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(4, all, FALSE, 0), WAIT_TIMEOUT);  // the count was taken

    SetEvent(go);
    EXPECT_EQ(WaitForMultipleObjects(4, all, FALSE, INFINITE), WAIT_OBJECT_0 + 2);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 5u);

    SetEvent(event);
    ReleaseSemaphore(semaphore, 1, nullptr);
    // Event, semaphore and thread are all ready now and index 0 wins. The semaphore's count must
    // be left alone, which the wait after ResetEvent proves by returning index 1.
    EXPECT_EQ(WaitForMultipleObjects(4, all, FALSE, INFINITE), WAIT_OBJECT_0);
    ResetEvent(event);
    EXPECT_EQ(WaitForMultipleObjects(4, all, FALSE, INFINITE), WAIT_OBJECT_0 + 1);

    // The ended thread stays signalled and would win over the process at the higher index, so it
    // is left out from here on.
    HANDLE rest[] = {event, semaphore, pi.hProcess};
    EXPECT_EQ(WaitForMultipleObjects(3, rest, FALSE, 0), WAIT_TIMEOUT);
    SetEvent(childGo);
    EXPECT_EQ(WaitForMultipleObjects(3, rest, FALSE, INFINITE), WAIT_OBJECT_0 + 2);
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, 7u);
    for (HANDLE h : {event, semaphore, go, thread, childGo, pi.hProcess, pi.hThread}) CloseHandle(h);
}

TEST(Waits, TimeOutNoSoonerThanAsked) {
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    auto start = Clock::now();
    // Nothing sets the event, so only the timeout can end this wait.
    EXPECT_EQ(WaitForSingleObject(e, 60), WAIT_TIMEOUT);
    EXPECT_GE(MsSince(start), 60);
    start = Clock::now();
    Sleep(30);
    EXPECT_GE(MsSince(start), 30);
    Sleep(0);
    CloseHandle(e);
}

TEST(Waits, RefuseWhatThePhoneRefuses) {
    // Auto-reset and set from the start. The refused calls below must not use it up, or the wait
    // on MAXIMUM_WAIT_OBJECTS handles would time out.
    HANDLE e = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    HANDLE many[MAXIMUM_WAIT_OBJECTS + 1];
    for (HANDLE& h : many) h = e;
    struct Case {
        DWORD count;
        BOOL all;
        DWORD error;
    };
    // Waiting for all objects is refused even with one handle, as are no handles and one more than
    // MAXIMUM_WAIT_OBJECTS.
    for (Case c : {Case{1, TRUE, ERROR_INVALID_PARAMETER}, Case{0, FALSE, ERROR_INVALID_PARAMETER},
                   Case{MAXIMUM_WAIT_OBJECTS + 1, FALSE, ERROR_INVALID_PARAMETER}}) {
        // Cleared so that each case proves it set the error itself.
        SetLastError(0);
        EXPECT_EQ(WaitForMultipleObjects(c.count, many, c.all, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // The largest count is accepted, and so is the same handle in every place; index 0 is taken.
    EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, many, FALSE, 0), WAIT_OBJECT_0);
    HANDLE withBad[] = {e, reinterpret_cast<HANDLE>(uintptr_t(0x1234))};
    EXPECT_EQ(WaitForMultipleObjects(2, withBad, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &e, TRUE, 0, 0), WAIT_FAILED);
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &e, 0, 0, MWMO_WAITALL), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    CloseHandle(e);
}

// The waiting thread sleeps in the kernel: ~200 ms of waiting costs it next to no CPU time.
TEST(Waits, UseNoCpuWhileTheyWait) {
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE never = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    int64_t cpuNs = -1, wallMs = 0;
    std::thread waiter([&] {
        timespec before{}, after{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
        auto start = Clock::now();
        EXPECT_EQ(WaitForSingleObject(e, INFINITE), WAIT_OBJECT_0);
        wallMs = MsSince(start);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
        cpuNs = (after.tv_sec - before.tv_sec) * 1000000000LL + (after.tv_nsec - before.tv_nsec);
    });
    // Holds the signal back for 200 ms, which is the time the waiter spends blocked.
    EXPECT_EQ(WaitForSingleObject(never, 200), WAIT_TIMEOUT);  // the signaller waits too
    SetEvent(e);
    waiter.join();
    // Less than 200, because the waiter starts its own clock after the thread was created and so
    // may miss the beginning of the signaller's wait.
    EXPECT_GE(wallMs, 150);
    EXPECT_LT(cpuNs, 20'000'000);  // well under 10% of the wait, even under the sanitizers
    CloseHandle(e);
    CloseHandle(never);
}

HANDLE g_queueEvent = nullptr;
DWORD g_hookMask = 0;
// Stands in for a message queue: it hands out one event for any thread and notes the wake mask it
// was asked with.
HANDLE QueueEventOfThisThread(DWORD wakeMask, DWORD) {
    g_hookMask = wakeMask;
    return g_queueEvent;
}

TEST(Waits, MsgWaitAlsoWaitsForTheThreadsQueue) {
    HANDLE other = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &other, FALSE, 10, 0xFF), WAIT_TIMEOUT);  // no queue yet
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 10, 0xFF, 0), WAIT_TIMEOUT);

    g_queueEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    hs::kernel::SetMessageQueueEventHook(QueueEventOfThisThread);
    std::thread poster([] { SetEvent(g_queueEvent); });
    // The queue counts as one more object after the given handles, so with one handle its index is
    // 1.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &other, FALSE, INFINITE, 0x4FF), WAIT_OBJECT_0 + 1);
    poster.join();
    EXPECT_EQ(g_hookMask, 0x4FFu);
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &other, 0, 0xFF, MWMO_INPUTAVAILABLE),
              WAIT_TIMEOUT);  // consumed
    SetEvent(other);
    SetEvent(g_queueEvent);
    // Both events are set and the handle comes first. The queue event stays set, so the next wait,
    // with no handles, finds it at index 0.
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &other, INFINITE, 0xFF, 0), WAIT_OBJECT_0);
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, 0xFF, 0), WAIT_OBJECT_0);
    // Taken away before the event is closed, so that no later wait is given a closed handle.
    hs::kernel::SetMessageQueueEventHook(nullptr);
    CloseHandle(g_queueEvent);
    CloseHandle(other);
}

}  // namespace
