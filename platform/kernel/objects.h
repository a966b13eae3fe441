// The object table: slots, names, references and the message queues' storage. Everything here
// runs under the kernel lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "section.h"

namespace hs::kernel {

inline Object& Obj(uint32_t object) {
    return Shared().objects[object - 1];
}
inline bool Alive(uint32_t object, uint32_t gen) {
    return object >= 1 && object <= kMaxObjects && Obj(object).kind != kFree && Obj(object).gen == gen;
}

// A new object of this kind with no references (0 when the table is full).
uint32_t AllocObject(Kind kind);
// Why the last AllocObject or AddRef of this thread gave 0: ERROR_NOT_ENOUGH_QUOTA when the
// process holds its quota of handles, else ERROR_NOT_ENOUGH_MEMORY (the table is full).
uint32_t TableFullError();
// The named object of this kind, or 0. Each kind has a name space of its own.
uint32_t FindNamed(Kind kind, const wchar_t* name, size_t length);
void SetName(uint32_t object, const wchar_t* name, size_t length);

// A reference held by process slot `proc` (slot + 1); 0 when the table is full or (for a
// handle) the process holds its quota.
uint32_t AddRef(uint32_t object, uint32_t proc, Mode mode);
// Drops it; the object goes with its last reference.
void DropRef(KernelLock& lock, uint32_t ref);
// Every reference of a process that ended.
void DropRefsOf(KernelLock& lock, uint32_t proc);
// Frees an object that never got a reference.
void DiscardObject(uint32_t object);

// Message queue storage, in kQueueUnit units of the queue pool. False when the pool is full.
bool AllocQueueStorage(uint32_t units, uint32_t* start);
void FreeQueueStorage(uint32_t start);

// After a holder of the kernel lock died: rebuilds every list and count from the slots.
void RebuildTables(Section& s);

}  // namespace hs::kernel
