// The kernel's part of the handset's shared region: every kernel object of every process of the
// handset, the names, the handles' references, the waiters and the process table. One robust,
// process-shared lock guards all of it; every index field holds slot + 1 so that 0 means none.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>

namespace hs::kernel {

constexpr uint32_t kMaxObjects = 8192;
constexpr uint32_t kMaxRefs = 32768;
constexpr uint32_t kMaxWaiters = 512;
constexpr uint32_t kBlocksPerWaiter = 65;  // MAXIMUM_WAIT_OBJECTS and the message queue's event
constexpr uint32_t kMaxProcesses = 256;
constexpr uint32_t kNameBuckets = 1024;
constexpr uint32_t kNameChars = 260;  // MAX_PATH with the terminating zero
constexpr uint32_t kMaxExtents = 4096;
constexpr uint32_t kQueueUnit = 64;
constexpr uint64_t kQueuePoolBytes = uint64_t(16) << 20;
// What one process may hold: handles (each object it makes comes with one), so that a runaway
// process leaves room for the others. The last slots of each table are kept for the process
// objects and the internal references, so that a process can always start.
constexpr uint32_t kHandleQuota = 4096;
constexpr uint32_t kReservedObjects = kMaxProcesses;
constexpr uint32_t kReservedRefs = 4 * kMaxProcesses;

enum Kind : uint8_t { kFree = 0, kEvent, kMutex, kSemaphore, kThread, kProcess, kQueue };

// How a handle or a wait block looks at its object. Queue handles read or write; a queue
// operation (as opposed to a wait on the handle) also wakes when the other side is gone.
// Internal references (a running thread on its object, a live process on its own) count as
// neither reader nor writer.
enum Mode : uint8_t { kModeAny = 0, kModeRead, kModeWrite, kModeReadOp, kModeWriteOp, kModeInternal };

struct EventState {
    uint32_t signalled;
    uint32_t manualReset;
    uint32_t data;
};

struct MutexState {
    uint32_t ownerTid;   // 0 when free
    uint32_t ownerProc;  // process slot + 1
    uint32_t recursion;
    uint32_t abandoned;  // the next owner is told WAIT_ABANDONED
    uint32_t lastProc;   // process of the last owner: waiters elsewhere watch a new one
};

struct SemaphoreState {
    int32_t count;
    int32_t maximum;
};

// control: bit 0 terminated, the rest the suspend count times two. A futex word: a suspended
// thread sleeps on it.
struct ThreadState {
    uint32_t tid;
    uint32_t proc;
    uint32_t ended;
    uint32_t exitCode;
    uint32_t control;
    uint32_t waiter;  // the waiter record while the thread waits
    uint32_t priority;
    uint32_t callWait;  // what it sleeps on in a call (see calls.h), for TerminateThread
};

struct ProcessState {
    uint32_t pid;
    uint32_t proc;  // its process slot + 1 while the process lives
    uint32_t procGen;
    uint32_t ended;
    uint32_t exitCode;
    uint32_t exitKnown;
};

// A ring of `capacity` message slots of `slotBytes` (an 8-byte header: length, flags) in the
// queue pool at unit `storage` - 1.
struct QueueState {
    uint32_t flags;
    uint32_t maxMessages;
    uint32_t cbMaxMessage;
    uint32_t slotBytes;
    uint32_t capacity;
    uint32_t head;
    uint32_t count;
    uint32_t maxEver;
    uint32_t alertAtHead;
    uint32_t readers;
    uint32_t writers;
    uint32_t storage;
    uint32_t units;
};

struct Object {
    uint32_t gen;  // bumped when the slot is freed, so that ids are never reused
    uint8_t kind;
    uint8_t named;
    uint16_t reserved;
    uint32_t refs;
    uint32_t waitHead;  // wait blocks, oldest first
    uint32_t waitTail;
    uint32_t nameHash;
    uint32_t nameNext;
    uint32_t nextFree;
    union {
        EventState event;
        MutexState mutex;
        SemaphoreState semaphore;
        ThreadState thread;
        ProcessState process;
        QueueState queue;
    } u;
};

// One handle's (or an internal) reference: dropped by CloseHandle or when its process dies.
struct RefRecord {
    uint32_t object;
    uint32_t proc;
    uint8_t mode;
    uint8_t used;
    uint16_t reserved;
    uint32_t nextFree;
};

struct WaitBlock {
    uint32_t object;
    uint32_t next;
    uint32_t prev;
    uint8_t mode;
    uint8_t reserved[3];
};

enum WaiterState : uint32_t { kWaiterFree = 0, kWaiterWaiting, kWaiterDone };
// word: 0 asleep, 1 done, 2 look again (a mutex it waits for changed process).
enum WaiterWord : uint32_t { kWordAsleep = 0, kWordDone = 1, kWordRecheck = 2 };
constexpr uint32_t kResultAbandoned = 0x80;
constexpr uint32_t kResultAborted = 0xFFFFFFFEu;  // the waiting thread was terminated
constexpr uint32_t kResultFailed = 0xFFFFFFFFu;   // an object went away under the wait

struct Waiter {
    uint32_t word;
    uint32_t state;
    uint32_t result;
    uint32_t tid;
    uint32_t proc;
    uint32_t thread;  // the waiting thread's object, when it has one
    uint32_t count;
    uint32_t nextFree;
    WaitBlock blocks[kBlocksPerWaiter];
};

enum SlotState : uint32_t { kSlotFree = 0, kSlotStarting, kSlotAlive };

// A process of the handset. Its life thread holds `life` for the process's whole life, so the
// lock turns owner-dead exactly when the process ends, however it ends.
struct ProcessSlot {
    pthread_mutex_t life;
    uint32_t state;
    uint32_t gen;
    uint32_t pid;
    uint32_t parentPid;
    uint32_t object;  // its process object
    uint32_t objectGen;
    uint32_t thread;  // its primary thread's object, when its parent made one
    uint32_t threadGen;
    uint32_t exitCode;
    uint32_t exitKnown;
    uint64_t startTicks;  // from /proc: tells a reused pid apart
    int64_t startNs;
    wchar_t program[kNameChars];
};

struct Extent {
    uint32_t start;
    uint32_t units;
    uint32_t used;
};

// Bumped whenever the meaning of the section's bytes changes.
constexpr uint32_t kSectionLayout = 3;

struct Section {
    pthread_mutex_t lock;
    uint64_t processEnds;  // processes reaped so far
    uint32_t objectHigh;
    uint32_t objectFree;
    uint32_t refHigh;
    uint32_t refFree;
    uint32_t waiterHigh;
    uint32_t waiterFree;
    uint32_t objectsLive;
    uint32_t refsLive;
    uint32_t nameBuckets[kNameBuckets];
    uint32_t extentCount;
    Extent extents[kMaxExtents];
    ProcessSlot processes[kMaxProcesses];
    uint32_t handlesHeld[kMaxProcesses];  // references other than internal ones, per process slot
    Object objects[kMaxObjects];
    RefRecord refs[kMaxRefs];
    Waiter waiters[kMaxWaiters];
    wchar_t names[kMaxObjects][kNameChars];
};

// Maps the kernel's sections (once per process).
Section& Shared();
uint8_t* QueuePool();

// The kernel lock. A holder that died is noticed here and the tables are rebuilt from what
// each slot says before the next holder goes on. Futex wakes asked for while holding the lock
// are done after it is released.
class KernelLock {
public:
    KernelLock();
    ~KernelLock();
    KernelLock(const KernelLock&) = delete;
    KernelLock& operator=(const KernelLock&) = delete;

    void WakeLater(uint32_t* word);

private:
    static constexpr int kInlineWakes = 16;
    uint32_t* wakes_[kInlineWakes];
    int wakeCount_ = 0;
};

}  // namespace hs::kernel
