/*
 * Sets up and takes mutexes that live in memory shared between processes, and recovers one whose
 * owner died while holding it.
 */
#include "handset/host/shared_lock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hs {

void InitSharedLock(pthread_mutex_t* lock) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(lock, &attr);
    pthread_mutexattr_destroy(&attr);
}

void TakeSharedLock(pthread_mutex_t* lock, void (*repair)(void*), void* context, const char* what) {
    int rc = pthread_mutex_lock(lock);
    if (rc == EOWNERDEAD) {
        // The lock is already held here, so repair can mend the shared data undisturbed. Marking
        // it consistent must come before the unlock, or the mutex becomes unusable for good.
        if (repair) repair(context);
        pthread_mutex_consistent(lock);
    } else if (rc != 0) {
        std::fprintf(stderr, "handset: cannot take %s (%s)\n", what, std::strerror(rc));
        std::abort();
    }
}

}  // namespace hs
