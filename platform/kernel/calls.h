// The call tables: endpoints, call records and the payload pool, in a section of their own and
// guarded by the kernel lock. Every index field holds slot + 1 so that 0 means none.
#pragma once

#include <cstdint>

#include "handset/host/calls.h"
#include "section.h"

namespace hs::kernel {

constexpr uint32_t kMaxEndpoints = 1024;
constexpr uint32_t kMaxCalls = 1024;
constexpr uint32_t kPayloadPage = 4096;
constexpr uint32_t kPayloadPages = uint32_t(kMaxCallBytes / kPayloadPage);

// What a thread sleeping on a call's word (or on an endpoint's arrivals) shows TerminateThread,
// so that it is woken: a call record + 1, or an endpoint + 1 with this bit.
constexpr uint32_t kCallWaitEndpoint = 0x80000000u;

// The end of a process: its endpoints close, calls it served fail, calls it made are let go.
// Under the kernel lock.
void EndCallsOf(KernelLock& lock, uint32_t proc);
// Wakes a thread that sleeps in a call (ThreadState::callWait), so that it sees it was terminated.
void WakeCallWait(KernelLock& lock, uint32_t callWait);
// After a holder of the kernel lock died: the lists, counts and pool pages from the records.
void RebuildCalls(KernelLock& lock);

}  // namespace hs::kernel
