// What the layer keeps of each thread of this process that called it, created on first use
// (threads from std::thread and pthreads too) and finished when the thread exits: its mutexes
// are abandoned, its thread object, if it has one, is signalled.
#pragma once

#include <cstdint>

namespace hs::kernel {

struct ThreadRecord {
    uint32_t tid = 0;
    uint32_t object = 0;  // its thread object, when it has one
    uint32_t objectGen = 0;
    uint32_t ref = 0;             // the running thread's own reference on it
    uint32_t* control = nullptr;  // the object's control word (terminate, suspend)
    bool mayOwnMutex = false;     // it waited for or created a mutex: look for its mutexes at exit
    bool ending = false;          // unwinding: no second end, and platform calls still work
    uint32_t exitCode = 0;
};

// Read on every platform call, so defined for inline reads: the initial-exec model spares the TLS
// lookup of a shared object, and constinit the check for a dynamic initialiser.
extern constinit __attribute__((tls_model("initial-exec"))) thread_local ThreadRecord* t_record;
extern constinit __attribute__((tls_model("initial-exec"))) thread_local uint32_t t_tid;

ThreadRecord& CurrentThread();
uint32_t LearnTid();
inline uint32_t CurrentTid() {
    const uint32_t tid = t_tid;
    return tid != 0 ? tid : LearnTid();
}
// Whether the thread's object asks it to end or to be suspended (CheckTerminated acts on it);
// for the module's hot calls, without a call.
inline bool TerminationAsked() {
    const ThreadRecord* r = t_record;
    return r && r->control && !r->ending && __atomic_load_n(r->control, __ATOMIC_ACQUIRE) != 0;
}
// Gives the calling thread a thread object (GetCurrentThread's priority, exit code) if it has
// none; the main thread of a process started by CreateProcess takes the one its parent made.
// False when the object table is full.
bool EnsureThreadObject(ThreadRecord& record);
void AdoptThreadObject(ThreadRecord& record, uint32_t object, uint32_t gen, uint32_t ref);
// Ends the calling thread by unwinding (the main thread ends the process with its exit code).
[[noreturn]] void EndThread();
// In the child of a fork: the records it copied belong to the parent.
void ForgetThreadsAfterFork();

}  // namespace hs::kernel
