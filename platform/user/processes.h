// The processes that own windows and queues, and clearing up after those that ended, however
// they ended (the kernel's process table says which are alive).
#pragma once

#include <cstdint>

#include "user_state.h"

namespace hs::user {

// This process's record + 1, joining on first use; 0 when the table is full.
uint32_t MyProc();
// The same without joining (0 when this process has not joined): safe under the lock.
uint32_t JoinedProc();
// True once this process has begun to end (its exit handlers run): statics may be gone.
bool ProcessEnding();
// Takes out what processes that have ended left: windows, queues, messages in flight.
void ReapDeadProcesses();
// A cheap look first: reaps only when the process of record `proc` (+ 1) has ended.
void ReapIfEnded(uint32_t proc);
void ForgetProcess(Lock& lock, uint32_t proc);
// Changes after a fork in the child: what this process knew of its threads was the parent's.
uint32_t ForkEpoch();

}  // namespace hs::user
