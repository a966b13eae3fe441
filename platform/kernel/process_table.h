// The handset's process table and this process's place in it: joining, the life lock that
// tells every other process when this one ends, the watchers that notice other processes'
// ends, and reaping an ended process (its waits, mutexes, threads, references).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "section.h"

namespace hs::kernel {

constexpr uint32_t kUnknownExitCode = 0xFFFFFFFFu;  // ended without telling, and not our child

// This process's slot + 1; the first call joins the handset's process table.
uint32_t MyProc();
// The same without joining: 0 when the process has not joined.
uint32_t JoinedProc();
void MyProcessObject(uint32_t* object, uint32_t* gen);
inline ProcessSlot& Slot(uint32_t proc) {
    return Shared().processes[proc - 1];
}

struct WatchRequest {
    uint32_t proc;
    uint32_t gen;
};
// Starts, once per process watched, a thread that blocks on that process's life lock and reaps
// it when the process ends. Own children are left to the thread that waits for them.
void WatchProcesses(const WatchRequest* requests, size_t count);
// Adds the processes whose end would end a wait for `object` in `mode` (a mutex's owner, the
// process itself, a thread's process, the other side of a queue operation) to `requests` (room
// for `capacity`); under the kernel lock.
void AddWatchFor(uint32_t object, uint8_t mode, uint32_t myProc, WatchRequest* requests, size_t* count,
                 size_t capacity);
// Reaps the ended processes among those holding `object` in `mode` (kAnyHolder: in any mode);
// under the kernel lock.
constexpr uint8_t kAnyHolder = 0xFF;
void ReapHoldersIfDead(KernelLock& lock, uint32_t object, uint8_t mode);

// Reaps the process in `proc` when it has ended (trylock of its life lock); under the lock.
void ReapIfDead(KernelLock& lock, uint32_t proc);
// Ends the entry: its waits go, its mutexes are abandoned, its threads and its process object
// are signalled with its exit code (or `fallbackExitCode`), its references are dropped.
void ReapSlot(KernelLock& lock, uint32_t proc, uint32_t fallbackExitCode);
bool IsMyChild(uint32_t proc, uint32_t gen);

// A process that CreateProcess is about to start: its slot, process and primary thread objects,
// with the parent's handle references.
struct ChildEntry {
    uint32_t proc = 0;
    uint32_t gen = 0;
    uint32_t object = 0;
    uint32_t objectGen = 0;
    uint32_t thread = 0;
    uint32_t threadGen = 0;
    uint32_t processRef = 0;
    uint32_t threadRef = 0;
    uint32_t waitRef = 0;
};
bool ReserveChild(const std::wstring& program, ChildEntry* child);
void ChildStarted(const ChildEntry& child, pid_t pid);
void ChildFailed(const ChildEntry& child);

// The start time the kernel gives a pid (0 when it does not exist).
uint64_t StartTicksOf(pid_t pid);

}  // namespace hs::kernel
