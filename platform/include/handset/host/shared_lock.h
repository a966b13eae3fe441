// A lock that lives in the shared region and survives the death of the process holding it.
#pragma once

#include <pthread.h>

namespace hs {

// Makes `lock` a robust, process-shared mutex. Call it from a section's init.
void InitSharedLock(pthread_mutex_t* lock);
// Takes the lock. When its last holder died inside it, `repair(context)` runs first (with the
// lock held) so that what the holder left half-done is made whole. Aborts, naming `what`, when
// the lock is broken.
void TakeSharedLock(pthread_mutex_t* lock, void (*repair)(void* context), void* context, const char* what);

}  // namespace hs
