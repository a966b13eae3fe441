/*
 * Checks critical sections, the interlocked functions and the clocks, all within the test's own
 * process. Extra threads serve to look at a critical section as a non-owner and to contend for it.
 * The tick test moves GetTickCount close to its wrap and sets the offset back to 0 before it ends.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <thread>
#include <vector>

#include "handset/host/kernel.h"

namespace {

TEST(CriticalSections, AreRecursiveAndExclusive) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    // The same thread is now in twice, so the first Leave below still keeps others out and only
    // the second frees the section.
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    BOOL other = TRUE;
    std::thread([&] {
        other = TryEnterCriticalSection(&cs);
        LeaveCriticalSection(&cs);  // not its own: changes nothing
    }).join();
    EXPECT_FALSE(other);
    LeaveCriticalSection(&cs);
    std::thread([&] { other = TryEnterCriticalSection(&cs); }).join();
    EXPECT_FALSE(other);  // still entered once
    LeaveCriticalSection(&cs);
    std::thread([&] {
        other = TryEnterCriticalSection(&cs);
        // The thread that got in must leave before it ends, or the contending threads below would
        // block for ever.
        LeaveCriticalSection(&cs);
    }).join();
    EXPECT_TRUE(other);

    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                EnterCriticalSection(&cs);
                // A plain read and write on purpose: if two threads were ever inside together,
                // updates could be lost and the total would miss 4 * 20000 = 80000.
                counter = counter + 1;
                LeaveCriticalSection(&cs);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 80000);
    DeleteCriticalSection(&cs);
}

TEST(Interlocked, ReturnWhatThePlatformReturns) {
    LONG v = 5;
    EXPECT_EQ(InterlockedIncrement(&v), 6);
    EXPECT_EQ(InterlockedDecrement(&v), 5);
    EXPECT_EQ(InterlockedExchange(&v, 9), 5);
    // Returns the old value, 9, while InterlockedIncrement above returns the new one.
    EXPECT_EQ(InterlockedExchangeAdd(&v, 3), 9);
    EXPECT_EQ(v, 12);
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 7), 12);  // no match: unchanged
    EXPECT_EQ(v, 12);
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 12), 12);
    EXPECT_EQ(v, 1);
    int a = 0, b = 0;
    PVOID p = &a;
    EXPECT_EQ(InterlockedCompareExchangePointer(&p, &b, &b), &a);
    EXPECT_EQ(p, &a);
    EXPECT_EQ(InterlockedCompareExchangePointer(&p, &b, &a), &a);
    EXPECT_EQ(p, &b);
    EXPECT_EQ(InterlockedExchangePointer(&p, nullptr), &b);
    EXPECT_EQ(p, nullptr);
}

TEST(Clocks, TheTickCountWrapsAndDifferencesStayRight) {
    DWORD now = GetTickCount();
    // Unsigned arithmetic makes the count read about 0xFFFFFFEB whatever the current value is.
    hs::kernel::SetTickCountOffset(0xFFFFFFFFu - 20 - now);  // 20 ms before the wrap
    DWORD before = GetTickCount();
    EXPECT_GE(before, 0xFFFFFFFFu - 25);
    HANDLE never = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    EXPECT_EQ(WaitForSingleObject(never, 50), WAIT_TIMEOUT);  // time-outs do not follow the offset
    DWORD after = GetTickCount();
    EXPECT_LT(after, before);
    // From 0xFFFFFFEB, 50 ms later the count is 0x1D; the unsigned difference is still 50.
    EXPECT_GE(after - before, 50u);
    EXPECT_LT(after - before, 5000u);
    hs::kernel::SetTickCountOffset(0);
    CloseHandle(never);
}

TEST(Clocks, ThePerformanceCounterRunsForward) {
    LARGE_INTEGER frequency{}, a{}, b{};
    EXPECT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency.QuadPart, 10'000'000);
    EXPECT_TRUE(QueryPerformanceCounter(&a));
    HANDLE never = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    WaitForSingleObject(never, 10);
    EXPECT_TRUE(QueryPerformanceCounter(&b));
    // At 10,000,000 counts a second, 10 ms is 100,000 counts.
    EXPECT_GE(b.QuadPart - a.QuadPart, 10 * frequency.QuadPart / 1000);
    EXPECT_FALSE(QueryPerformanceCounter(nullptr));
    CloseHandle(never);
}

}  // namespace
