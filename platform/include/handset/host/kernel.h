// What other parts of the layer need of the kernel objects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "handset/base.h"

namespace hs::kernel {

// A handset-wide id of the kernel object behind a handle of this process (0 when the handle is
// not a kernel object). Ids are never reused, so an id of an object that is gone names nothing.
uint64_t GlobalObjectId(HANDLE handle);
// Sets the event with this id, from any process of the handset. False when it no longer exists.
bool SignalEventById(uint64_t id);
// Writes one message into the message queue with this id, from any process of the handset, without
// waiting: false when the queue is gone, has no reader, is full or takes no message that long.
bool WriteMsgQueueById(uint64_t id, const void* data, DWORD size);

// TerminateThread ends a thread at its next platform call. The kernel's own entry points (waits,
// Sleep, signalling, critical sections) check for it; other modules call this at theirs. It ends
// the calling thread here, by unwinding as pthread_exit does, when the thread was terminated, and
// holds it here while it is suspended. Never call it while holding a lock the thread must release.
void CheckTerminated();

// The message queue of a thread as MsgWaitForMultipleObjects(Ex) waits for it. The windowing
// module installs one hook; each MsgWait call asks it, on the calling thread, for an event handle
// of this process that is signalled while the thread's queue holds input that `wakeMask` and
// `flags` (MWMO_*) ask for, or NULL when the thread has no queue. The wait returns
// WAIT_OBJECT_0 + nCount when that event is signalled; an auto-reset event is consumed by it. A
// cross-process post can set the event with SignalEventById(GlobalObjectId(event)).
using MessageQueueEventHook = HANDLE (*)(DWORD wakeMask, DWORD flags);
void SetMessageQueueEventHook(MessageQueueEventHook hook);

// The live processes of the handset, from its process table (dead entries are reaped first).
struct ProcessEntry {
    DWORD pid = 0;
    int64_t startTimeNs = 0;  // host UTC (CLOCK_REALTIME) when the process joined the handset
    std::wstring program;     // CE path it was started as, or the host program's file name
};
std::vector<ProcessEntry> ListProcesses();
// The CE path a process of a process handle was started as (GetModuleFileName of such a handle);
// false when the handle names no process, or one that has ended.
bool ProgramOfProcess(HANDLE process, std::wstring* program);

// A process's entry in the handset's process table: its slot and that slot's generation. A key
// never names a later process, whatever pid the host reuses for it. The process table is the one
// judge of which processes live: the window records and the registry's watches keep keys.
using ProcessKey = uint64_t;
// The calling process's key (it joins the table).
ProcessKey MyProcessKey();
// Whether the process lives; one that ended unnoticed is taken out of the table here first.
bool ProcessLives(ProcessKey key);
// Takes out every process that ended unnoticed. Returns how many processes of the handset have
// ended so far: a count that moves only when one ends, so that a caller that saw it before
// knows whether any of its records can have lost their process since.
uint64_t ReapEndedProcesses();

// GetTickCount is the monotonic clock in milliseconds plus this offset (initially
// HANDSET_TICK_OFFSET from the environment, decimal or 0x hex), so that tests can run it near
// its wrap. Per process; children started by CreateProcess inherit the environment only.
void SetTickCountOffset(uint32_t offset);

}  // namespace hs::kernel
