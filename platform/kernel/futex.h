// Futex waits and wakes. Words in the shared region use the shared form, so that a wake in one
// process reaches a waiter in another; words of one process use the private form.
#pragma once

#include <cstdint>
#include <ctime>

namespace hs::kernel {

enum class FutexScope { Private, Shared };

// An absolute CLOCK_MONOTONIC time, or none (wait forever).
struct Deadline {
    bool infinite = true;
    timespec at{};

    static Deadline AfterMs(uint32_t ms);  // INFINITE gives none
    bool Passed() const;
};

// Sleeps while *word == expected, until woken or the deadline. False when the deadline passed.
bool FutexWait(uint32_t* word, uint32_t expected, const Deadline& deadline, FutexScope scope);
void FutexWake(uint32_t* word, int count, FutexScope scope);

int64_t MonotonicNs();

}  // namespace hs::kernel
