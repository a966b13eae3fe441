/*
 * Wraps the Linux futex system call and the monotonic clock its deadlines are measured by. A
 * caller builds one Deadline and can pass it to repeated FutexWait calls, which then share a
 * single end time. A wake must use the same scope as the wait, since the kernel matches private
 * and shared futexes by different keys.
 */
#include "futex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "handset/base.h"

namespace hs::kernel {

namespace {
int Op(int op, FutexScope scope) {
    return scope == FutexScope::Private ? (op | FUTEX_PRIVATE_FLAG) : op;
}
}  // namespace

int64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

Deadline Deadline::AfterMs(uint32_t ms) {
    Deadline d;
    if (ms == INFINITE) return d;
    d.infinite = false;
    clock_gettime(CLOCK_MONOTONIC, &d.at);
    d.at.tv_sec += ms / 1000;
    d.at.tv_nsec += long(ms % 1000) * 1000000;
    // Keeps tv_nsec below one second: 2500 ms after 10.7 s gives 12 s and 1200000000 ns, carried
    // to 13.2 s.
    if (d.at.tv_nsec >= 1000000000) {
        d.at.tv_nsec -= 1000000000;
        d.at.tv_sec += 1;
    }
    return d;
}

bool Deadline::Passed() const {
    if (infinite) return false;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec > at.tv_sec || (now.tv_sec == at.tv_sec && now.tv_nsec >= at.tv_nsec);
}

bool FutexWait(uint32_t* word, uint32_t expected, const Deadline& deadline, FutexScope scope) {
    // The bitset form takes an absolute monotonic time, so a spurious wake needs no arithmetic.
    long rc = syscall(SYS_futex, word, Op(FUTEX_WAIT_BITSET, scope), expected,
                      deadline.infinite ? nullptr : &deadline.at, nullptr, FUTEX_BITSET_MATCH_ANY);
    // Only a timeout gives false. A signal or a word that already differs also gives true, so the
    // caller must test its condition again.
    return !(rc == -1 && errno == ETIMEDOUT);
}

void FutexWake(uint32_t* word, int count, FutexScope scope) {
    syscall(SYS_futex, word, Op(FUTEX_WAKE, scope), count, nullptr, nullptr, 0);
}

}  // namespace hs::kernel
