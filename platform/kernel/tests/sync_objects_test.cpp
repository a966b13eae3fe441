/*
 * Checks events, mutexes, semaphores, their names and their handles within one process, with
 * threads standing in where a second owner is needed. Waits with a zero time-out serve as probes
 * of an object's state, but a successful one also changes it: it resets an auto-reset event, takes
 * a mutex or lowers a semaphore's count. The checks in a test therefore build on each other and
 * can't be reordered freely. The last error belongs to the calling thread and is read straight
 * after the call it describes.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>

#include "handset/host/kernel.h"

namespace {

TEST(Events, AutoResetLetsOneWaitGoAndResets) {
    // Created signalled, so the first wait succeeds and resets it, and the second finds nothing
    // left.
    HANDLE e = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(e));
    EXPECT_TRUE(SetEvent(e));  // signalled stays signalled once
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(e));
}

TEST(Events, ManualResetStaysSignalledUntilReset) {
    HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    SetEvent(e);
    // Waits don't consume a manual-reset event, so the same probe succeeds twice; only ResetEvent
    // ends it.
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    ResetEvent(e);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    CloseHandle(e);
}

TEST(Events, SignalWakesAWaitingThreadAndAPulseWithoutWaitersLeavesItReset) {
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    DWORD result = 0;
    // The thread may start waiting before or after SetEvent. The signal is kept until a wait takes
    // it, so the result is the same.
    std::thread waiter([&] { result = WaitForSingleObject(e, INFINITE); });
    SetEvent(e);
    waiter.join();
    EXPECT_EQ(result, WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);  // the waiter consumed it

    // A pulse releases those waiting at that moment and leaves the event reset. With nobody
    // waiting it is lost, for both kinds of event.
    for (BOOL manual : {FALSE, TRUE}) {
        HANDLE p = CreateEventW(nullptr, manual, FALSE, nullptr);
        EXPECT_TRUE(PulseEvent(p));
        EXPECT_EQ(WaitForSingleObject(p, 0), WAIT_TIMEOUT);
        CloseHandle(p);
    }
    CloseHandle(e);
}

TEST(Events, DataTravelsWithTheNamedEvent) {
    HANDLE a = CreateEventW(nullptr, FALSE, FALSE, L"kernel.data");
    HANDLE b = OpenEventW(EVENT_ALL_ACCESS, FALSE, L"kernel.data");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetEventData(b), 0u);
    EXPECT_TRUE(SetEventData(a, 0xCAFEF00D));
    EXPECT_EQ(GetEventData(b), 0xCAFEF00Du);
    // Zero is also a valid data value, as the fresh event above shows, so only the last error
    // tells a failure apart; it is cleared first so that an old one can't pass for it.
    SetLastError(0);
    EXPECT_EQ(GetEventData(nullptr), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(SetEventData(nullptr, 1));
    CloseHandle(a);
    CloseHandle(b);
}

TEST(Mutexes, AreRecursiveAndOnlyTheOwnerReleases) {
    // Owned from creation, which counts as one hold. The two waits below make three, so three
    // releases succeed further down and a fourth is refused.
    HANDLE m = CreateMutexW(nullptr, TRUE, nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);

    BOOL released = TRUE;
    DWORD error = 0, waited = 0;
    std::thread other([&] {
        released = ReleaseMutex(m);
        // Copied inside the thread, because the main thread can't see another thread's last error.
        error = GetLastError();
        waited = WaitForSingleObject(m, 0);
    });
    other.join();
    EXPECT_FALSE(released);
    EXPECT_EQ(error, DWORD(ERROR_NOT_OWNER));
    EXPECT_EQ(waited, WAIT_TIMEOUT);

    for (int i = 0; i < 3; ++i) EXPECT_TRUE(ReleaseMutex(m)) << i;
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_OWNER));

    // Another thread has to try: a wait by the main thread would succeed by recursion even if it
    // still owned the mutex.
    std::thread taker([&] {
        waited = WaitForSingleObject(m, 0);
        ReleaseMutex(m);
    });
    taker.join();
    EXPECT_EQ(waited, WAIT_OBJECT_0);
    CloseHandle(m);
}

TEST(Mutexes, AThreadThatEndsHoldingOneAbandonsIt) {
    HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
    // The thread ends without a release, and its end is what abandons the mutex; the process lives
    // on.
    std::thread holder([&] { EXPECT_EQ(WaitForSingleObject(m, INFINITE), WAIT_OBJECT_0); });
    holder.join();
    // WAIT_ABANDONED_0 still grants ownership. With the wait that follows, this thread holds the
    // mutex twice and owes two releases.
    EXPECT_EQ(WaitForSingleObject(m, INFINITE), WAIT_ABANDONED_0);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // owned now, recursively, not abandoned again
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_TRUE(ReleaseMutex(m));
    CloseHandle(m);
}

TEST(Mutexes, AWaitingThreadGetsTheMutexWhenReleased) {
    HANDLE m = CreateMutexW(nullptr, TRUE, nullptr);
    HANDLE got = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD result = 0;
    std::thread waiter([&] {
        result = WaitForSingleObject(m, INFINITE);
        SetEvent(got);
        WaitForSingleObject(m, 0);  // recursion on the handed-over mutex
        ReleaseMutex(m);
        ReleaseMutex(m);
    });
    // The main thread still owns the mutex, so the waiter can't have got past its wait, whether or
    // not it has started.
    EXPECT_EQ(WaitForSingleObject(got, 0), WAIT_TIMEOUT);
    ReleaseMutex(m);
    waiter.join();
    EXPECT_EQ(result, WAIT_OBJECT_0);
    // Succeeds only if the waiter's two releases matched its two holds; one too few would have
    // left the mutex abandoned when the thread ended.
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    ReleaseMutex(m);
    CloseHandle(m);
    CloseHandle(got);
}

TEST(Semaphores, CountAndRefuseToPassTheirMaximum) {
    HANDLE s = CreateSemaphoreW(nullptr, 1, 3, nullptr);
    ASSERT_NE(s, nullptr);
    LONG previous = -1;
    // The count goes from 1 to its maximum of 3, and previous receives the count before the
    // release. One more would make 4, so the next call is refused as a whole.
    EXPECT_TRUE(ReleaseSemaphore(s, 2, &previous));
    EXPECT_EQ(previous, 1);
    EXPECT_FALSE(ReleaseSemaphore(s, 1, &previous));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_TOO_MANY_POSTS));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0) << i;
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseSemaphore(s, 3, &previous));  // the failed release changed nothing
    EXPECT_EQ(previous, 0);
    // A release must add at least one; zero is refused even though the count would stay in range.
    EXPECT_FALSE(ReleaseSemaphore(s, 0, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    CloseHandle(s);

    struct Bad {
        LONG initial, maximum;
    };
    // A negative start, a start above the maximum, and a maximum of zero.
    for (Bad bad : {Bad{-1, 1}, Bad{2, 1}, Bad{0, 0}}) {
        SetLastError(0);
        EXPECT_EQ(CreateSemaphoreW(nullptr, bad.initial, bad.maximum, nullptr), nullptr);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    }
}

TEST(ObjectNames, ASecondCreateOpensTheSameObjectAndSaysSo) {
    HANDLE e1 = CreateEventW(nullptr, TRUE, FALSE, L"kernel.same");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    HANDLE e2 = CreateEventW(nullptr, FALSE, TRUE, L"kernel.same");  // manual and state are ignored
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    // The second create asked for a signalled event, but the first one's unsignalled state stands.
    EXPECT_EQ(WaitForSingleObject(e2, 0), WAIT_TIMEOUT);
    SetEvent(e2);
    EXPECT_EQ(WaitForSingleObject(e1, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e1, 0), WAIT_OBJECT_0);  // still manual-reset

    HANDLE m1 = CreateMutexW(nullptr, FALSE, L"kernel.same");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));  // another type: another name space
    HANDLE m2 = CreateMutexW(nullptr, TRUE, L"kernel.same");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    // Shows that m2's request for ownership was ignored. It takes another thread, since the main
    // thread would get the mutex by recursion if it did own it.
    std::thread([&] {
        EXPECT_EQ(WaitForSingleObject(m1, 0), WAIT_OBJECT_0);
        ReleaseMutex(m1);
    }).join();

    HANDLE s1 = CreateSemaphoreW(nullptr, 0, 1, L"kernel.same");
    HANDLE s2 = CreateSemaphoreW(nullptr, 1, 1, L"kernel.same");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    // The count is still the 0 given by s1; the 1 asked for with s2 was dropped.
    EXPECT_EQ(WaitForSingleObject(s2, 0), WAIT_TIMEOUT);

    // Both handles to each object must go, since a name lasts as long as any handle to its object.
    for (HANDLE h : {e1, e2, m1, m2, s1, s2}) EXPECT_TRUE(CloseHandle(h));
    HANDLE again = CreateEventW(nullptr, FALSE, FALSE, L"kernel.same");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));  // gone with its last handle
    CloseHandle(again);
}

TEST(ObjectNames, OpenFindsOnlyAnEventOfThatExactName) {
    HANDLE m = CreateMutexW(nullptr, FALSE, L"kernel.mutex");
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, L"Kernel.Event");
    struct Case {
        const wchar_t* name;
        DWORD error;
    };
    // A mutex's name doesn't open as an event, and case counts: the event is "Kernel.Event", not
    // "kernel.event". A null name is a bad parameter rather than a name not found.
    for (Case c : {Case{L"kernel.mutex", ERROR_FILE_NOT_FOUND}, Case{L"kernel.event", ERROR_FILE_NOT_FOUND},
                   Case{L"nothing", ERROR_FILE_NOT_FOUND}, Case{nullptr, ERROR_INVALID_PARAMETER}}) {
        SetLastError(0);
        EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, c.name), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    HANDLE same = OpenEventW(EVENT_ALL_ACCESS, FALSE, L"Kernel.Event");
    EXPECT_NE(same, nullptr);
    for (HANDLE h : {m, e, same}) CloseHandle(h);
}

TEST(ObjectNames, EmptyIsANameAndOverlongNamesAreRefused) {
    HANDLE a = CreateEventW(nullptr, FALSE, FALSE, L"");
    HANDLE b = CreateEventW(nullptr, FALSE, FALSE, L"");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    // MAX_PATH includes the terminator, so with its value of 260 a name of 259 characters fits and
    // one of 260 is refused.
    std::wstring longest(MAX_PATH - 1, L'x');
    HANDLE c = CreateEventW(nullptr, FALSE, FALSE, longest.c_str());
    EXPECT_NE(c, nullptr);
    std::wstring tooLong(MAX_PATH, L'x');
    EXPECT_EQ(CreateMutexW(nullptr, FALSE, tooLong.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILENAME_EXCED_RANGE));
    for (HANDLE h : {a, b, c}) CloseHandle(h);
}

TEST(KernelHandles, OfAnotherTypeOrClosedAreRefused) {
    HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // A live handle of the wrong type gives the same error as a closed one.
    EXPECT_FALSE(SetEvent(m));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(ReleaseMutex(e));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(ReleaseSemaphore(e, 1, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    CloseHandle(e);
    // No object is created between the close and these calls, so the old handle value can't have
    // been given to a new one.
    EXPECT_FALSE(SetEvent(e));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    CloseHandle(m);
}

TEST(ObjectIds, NameOneObjectAndAreNeverReused) {
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    uint64_t id = hs::kernel::GlobalObjectId(e);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(hs::kernel::GlobalObjectId(nullptr), 0u);
    // Signals by id alone, with no handle passed; the wait below shows that it reached this event.
    EXPECT_TRUE(hs::kernel::SignalEventById(id));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
    EXPECT_FALSE(hs::kernel::SignalEventById(hs::kernel::GlobalObjectId(m)));  // not an event
    CloseHandle(e);
    // With its only handle closed the event is gone, and its id must find nothing.
    EXPECT_FALSE(hs::kernel::SignalEventById(id));
    HANDLE next = CreateEventW(nullptr, FALSE, FALSE, nullptr);  // may take the freed slot
    EXPECT_NE(hs::kernel::GlobalObjectId(next), id);
    EXPECT_FALSE(hs::kernel::SignalEventById(id));
    // The old id must not reach the new event, even if that event sits where the old one did.
    EXPECT_EQ(WaitForSingleObject(next, 0), WAIT_TIMEOUT);
    // Zero is the id given for a null handle, so it must never name an event.
    EXPECT_FALSE(hs::kernel::SignalEventById(0));
    CloseHandle(next);
    CloseHandle(m);
}

}  // namespace
