// Point-to-point message queues. A queue is one object; each handle reads or writes it. The
// messages live in the kernel's queue pool, in a ring of fixed-size slots that grows on demand
// (MSGQUEUE_NOPRECOMMIT or no message limit) or is committed at creation.
#include <algorithm>
#include <cstring>

#include "handset/handles.h"
#include "handset/host/kernel.h"
#include "handset/kernel.h"
#include "kernel_handle.h"
#include "named_objects.h"
#include "objects.h"
#include "process_table.h"
#include "waits.h"

using namespace hs::kernel;

namespace {
constexpr uint32_t kMaxMessageBytes = 1u << 20;
constexpr uint32_t kFirstCapacity = 16;
constexpr uint32_t kHeaderBytes = 8;  // length, flags
constexpr DWORD kKnownFlags = MSGQUEUE_NOPRECOMMIT | MSGQUEUE_ALLOW_BROKEN;

// storage holds the first unit plus 1, so that 0 can mean no storage. The index wraps here, which
// lets callers pass head + i: with capacity 4, head 3 and i 2, index 5 is slot 1. The capacity
// must not be 0.
uint8_t* SlotAt(const QueueState& q, uint32_t index) {
    return QueuePool() + uint64_t(q.storage - 1) * kQueueUnit + uint64_t(index % q.capacity) * q.slotBytes;
}

// True when an operation is to fail once the other side has no handles left; with
// MSGQUEUE_ALLOW_BROKEN it carries on without them.
bool Breaks(const QueueState& q) {
    return (q.flags & MSGQUEUE_ALLOW_BROKEN) == 0;
}
// A limit of 0 means no limit, so such a queue is never full here and is bounded by the pool
// alone.
bool Full(const QueueState& q) {
    return q.maxMessages != 0 && q.count >= q.maxMessages;
}

// Moves the ring to storage for `capacity` slots, oldest message first.
bool Resize(QueueState& q, uint32_t capacity) {
    // Computed in 64 bits and checked against the pool size before it is narrowed, so a large
    // capacity cannot wrap to a small allocation. The new capacity must not be below q.count.
    uint64_t bytes = uint64_t(capacity) * q.slotBytes;
    if (bytes > kQueuePoolBytes) return false;
    uint32_t units = uint32_t((bytes + kQueueUnit - 1) / kQueueUnit);
    uint32_t start;
    // The new storage is taken before the old is freed, so a failure leaves the queue and its
    // messages as they were. Both must fit in the pool during the move.
    if (!AllocQueueStorage(units, &start)) return false;
    uint8_t* to = QueuePool() + uint64_t(start) * kQueueUnit;
    for (uint32_t i = 0; i < q.count; ++i)
        std::memcpy(to + uint64_t(i) * q.slotBytes, SlotAt(q, q.head + i), q.slotBytes);
    if (q.storage) FreeQueueStorage(q.storage - 1);
    q.storage = start + 1;
    q.units = units;
    q.capacity = capacity;
    q.head = 0;
    return true;
}

// Room for one more message in the ring (the limit is checked by the caller).
bool MakeRoom(QueueState& q) {
    if (q.count < q.capacity) return true;
    // Doubles the ring, starting at 16 slots, but not beyond the message limit.
    uint64_t want = q.capacity ? uint64_t(q.capacity) * 2 : kFirstCapacity;
    if (q.maxMessages) want = std::min<uint64_t>(want, q.maxMessages);
    // When the pool cannot supply that much, the growth is halved until something fits: from 16
    // slots it tries 32, 24, 20, 18 and 17, then gives up. Even one more slot is enough for the
    // waiting message.
    for (; want > q.capacity; want = q.capacity + (want - q.capacity) / 2) {
        if (Resize(q, uint32_t(want))) return true;
    }
    return false;
}

// The caller has made room and checked that size is within cbMaxMessage; neither is tested here,
// and a longer message would run into the next slot.
void Put(QueueState& q, const void* data, DWORD size, bool alert) {
    uint32_t index;
    if (alert) {
        // Adding capacity before subtracting 1 keeps the unsigned value from wrapping below 0:
        // head 0 of 16 slots becomes 15.
        q.head = (q.head + q.capacity - 1) % q.capacity;  // the one alert message goes first
        index = q.head;
        q.alertAtHead = 1;
    } else {
        index = (q.head + q.count) % q.capacity;
    }
    uint8_t* slot = SlotAt(q, index);
    uint32_t header[2] = {size, alert ? uint32_t(MSGQUEUE_MSGALERT) : 0u};
    std::memcpy(slot, header, kHeaderBytes);
    std::memcpy(slot + kHeaderBytes, data, size);
    ++q.count;
    q.maxEver = std::max(q.maxEver, q.count);
}

// Copies up to `size` bytes of the oldest message out and removes it; its length is returned.
uint32_t Take(QueueState& q, void* buffer, DWORD size, DWORD* flags) {
    const uint8_t* slot = SlotAt(q, q.head);
    uint32_t header[2];
    std::memcpy(header, slot, kHeaderBytes);
    // The whole message is removed even when the buffer is shorter, and the rest is lost. The full
    // length is returned so that the caller can tell.
    std::memcpy(buffer, slot + kHeaderBytes, std::min<uint32_t>(header[0], size));
    if (flags) *flags = header[1];
    q.head = (q.head + 1) % q.capacity;
    --q.count;
    // An alert message sits at the head until it is read, so any removal leaves none waiting.
    q.alertAtHead = 0;
    return header[0];
}

// A handle works in one direction: reading through a write handle, or the reverse, is refused with
// ERROR_ACCESS_DENIED.
bool QueueOf(HANDLE h, Resolved* r, uint8_t mode) {
    if (!Resolve(h, r, kQueue)) return false;
    if (r->mode != mode) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

// Waits until the queue may let the operation go on; false with the last error set.
bool AwaitQueue(const Resolved& r, uint8_t mode, const Deadline& deadline, bool mayBlock) {
    // Success means only that it is worth trying again. Another process may take the message or
    // the room first, so the callers look at the queue again in a loop.
    WaitTarget target{r.object, r.gen, mode};
    DWORD result = WaitUntil(&target, 1, deadline, mayBlock);
    if (result == WAIT_TIMEOUT) SetLastError(ERROR_TIMEOUT);
    return result == WAIT_OBJECT_0;
}
}  // namespace

extern "C" HANDLE CreateMsgQueue(LPCWSTR lpszName, LPMSGQUEUEOPTIONS lpOptions) {
    CheckTerminated();
    if (!lpOptions || lpOptions->dwSize < sizeof(MSGQUEUEOPTIONS) || (lpOptions->dwFlags & ~kKnownFlags) ||
        lpOptions->cbMaxMessage == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const MSGQUEUEOPTIONS options = *lpOptions;
    return CreateOrOpen(kQueue, lpszName, options.bReadAccess ? kModeRead : kModeWrite, [&](Object& o) {
        QueueState& q = o.u.queue;
        q.flags = options.dwFlags;
        q.maxMessages = options.dwMaxMessages;
        q.cbMaxMessage = options.cbMaxMessage;
        // Messages are rounded up to 8 bytes, which keeps the slots aligned: cbMaxMessage 10 gives
        // 16, plus 8 for the header, 24 in all.
        q.slotBytes = kHeaderBytes + ((options.cbMaxMessage + 7) & ~7u);
        bool commit = q.maxMessages != 0 && !(q.flags & MSGQUEUE_NOPRECOMMIT);
        // The size limit is tested before Resize, so a slotBytes that wrapped for a huge
        // cbMaxMessage is never used to allocate.
        if (options.cbMaxMessage > kMaxMessageBytes || (commit && !Resize(q, q.maxMessages))) {
            SetLastError(ERROR_OUTOFMEMORY);
            return false;
        }
        return true;
    });
}

// The other process's handle table is out of reach: the source process must be this one.
extern "C" HANDLE OpenMsgQueue(HANDLE hSrcProc, HANDLE hMsgQ, LPMSGQUEUEOPTIONS lpOptions) {
    if (!lpOptions || lpOptions->dwSize < sizeof(MSGQUEUEOPTIONS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Resolved source, queue;
    if (!Resolve(hSrcProc, &source, kProcess) || !Resolve(hMsgQ, &queue, kQueue)) return nullptr;
    uint32_t myObject, myGen;
    // This also joins the process table, so the MyProc call under the kernel lock below returns at
    // once and does not try to take that lock again.
    MyProcessObject(&myObject, &myGen);
    if (source.object != myObject) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The direction comes from the options, not from hMsgQ, so a read handle can be used to open a
    // write handle on the same queue.
    const uint8_t mode = lpOptions->bReadAccess ? kModeRead : kModeWrite;
    uint32_t ref;
    {
        KernelLock lock;
        ref = AddRef(queue.object, MyProc(), Mode(mode));
    }
    if (!ref) {
        SetLastError(TableFullError());
        return nullptr;
    }
    return MakeHandle(queue.object, queue.gen, ref, kQueue, mode);
}

extern "C" BOOL ReadMsgQueue(HANDLE hMsgQ, LPVOID lpBuffer, DWORD cbBufferSize, LPDWORD lpNumberOfBytesRead,
                             DWORD dwTimeout, DWORD* pdwFlags) {
    CheckTerminated();
    if (!lpBuffer || cbBufferSize == 0 || !lpNumberOfBytesRead) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Resolved r;
    if (!QueueOf(hMsgQ, &r, kModeRead)) return FALSE;
    // Fixed once before the loop, so repeated waits share one timeout and do not start it anew.
    const Deadline deadline = Deadline::AfterMs(dwTimeout);
    for (;;) {
        {
            KernelLock lock;
            QueueState& q = Obj(r.object).u.queue;
            // Messages are looked at before writers, so what was queued can still be read after
            // the last writer has gone.
            if (q.count) {
                uint32_t length = Take(q, lpBuffer, cbBufferSize, pdwFlags);
                // Lets waiters on the queue look again; a writer may have been waiting for this
                // slot.
                Kick(lock, r.object);
                *lpNumberOfBytesRead = std::min<uint32_t>(length, cbBufferSize);
                // With a 100-byte message and a 40-byte buffer, 40 bytes are delivered and
                // reported, the call fails, and the other 60 are gone.
                if (length > cbBufferSize) {
                    SetLastError(ERROR_INSUFFICIENT_BUFFER);
                    return FALSE;
                }
                return TRUE;
            }
            // A writer that ended without closing still counts until its process is reaped.
            if (Breaks(q) && q.writers) ReapHoldersIfDead(lock, r.object, kModeWrite);
            // Tested again because the reap may just have dropped the last writer's reference.
            if (Breaks(q) && q.writers == 0) {
                SetLastError(ERROR_PIPE_NOT_CONNECTED);
                return FALSE;
            }
        }
        if (!AwaitQueue(r, kModeReadOp, deadline, dwTimeout != 0)) return FALSE;
    }
}

extern "C" BOOL WriteMsgQueue(HANDLE hMsgQ, LPVOID lpBuffer, DWORD cbDataSize, DWORD dwTimeout,
                              DWORD dwFlags) {
    CheckTerminated();
    if (!lpBuffer || cbDataSize == 0 || (dwFlags & ~DWORD(MSGQUEUE_MSGALERT))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Resolved r;
    if (!QueueOf(hMsgQ, &r, kModeWrite)) return FALSE;
    const Deadline deadline = Deadline::AfterMs(dwTimeout);
    for (;;) {
        {
            KernelLock lock;
            QueueState& q = Obj(r.object).u.queue;
            if (cbDataSize > q.cbMaxMessage) {
                SetLastError(ERROR_INSUFFICIENT_BUFFER);
                return FALSE;
            }
            // Ended readers are looked for only when the queue is full, as the call would
            // otherwise wait for room that nobody is left to make.
            if (Breaks(q) && q.readers && Full(q)) ReapHoldersIfDead(lock, r.object, kModeRead);
            if (Breaks(q) && q.readers == 0) {
                SetLastError(ERROR_PIPE_NOT_CONNECTED);
                return FALSE;
            }
            if (!Full(q)) {
                // The limit allows the message but the pool has no space. This fails at once and
                // does not wait, whatever the timeout.
                if (!MakeRoom(q)) {
                    SetLastError(ERROR_OUTOFMEMORY);
                    return FALSE;
                }
                // Only one alert can be at the head. While it is unread, a further alert goes to
                // the tail as an ordinary message with flags 0.
                Put(q, lpBuffer, cbDataSize, (dwFlags & MSGQUEUE_MSGALERT) && !q.alertAtHead);
                Kick(lock, r.object);
                return TRUE;
            }
        }
        if (!AwaitQueue(r, kModeWriteOp, deadline, dwTimeout != 0)) return FALSE;
    }
}

extern "C" BOOL CloseMsgQueue(HANDLE hMsgQ) {
    {
        Resolved r;
        // CloseHandle is not limited to queues, so the kind is checked first and a handle to
        // another object is refused here.
        if (!Resolve(hMsgQ, &r, kQueue)) return FALSE;
    }
    return CloseHandle(hMsgQ);
}

extern "C" BOOL GetMsgQueueInfo(HANDLE hMsgQ, LPMSGQUEUEINFO lpInfo) {
    if (!lpInfo || lpInfo->dwSize < sizeof(MSGQUEUEINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Resolved r;
    if (!Resolve(hMsgQ, &r, kQueue)) return FALSE;
    // Held while the fields are copied, so that the counts belong to one moment.
    KernelLock lock;
    const QueueState& q = Obj(r.object).u.queue;
    lpInfo->dwFlags = q.flags;
    lpInfo->dwMaxMessages = q.maxMessages;
    lpInfo->cbMaxMessage = q.cbMaxMessage;
    lpInfo->dwCurrentMessages = q.count;
    lpInfo->dwMaxQueueMessages = q.maxEver;
    // The fields are 16 bits wide: 70000 readers would be reported as 65535, not as the wrapped
    // value 4464.
    lpInfo->wNumReaders = WORD(std::min<uint32_t>(q.readers, 0xFFFF));
    lpInfo->wNumWriters = WORD(std::min<uint32_t>(q.writers, 0xFFFF));
    return TRUE;
}

namespace hs::kernel {

// Queues a message without a handle and without waiting; the id carries the generation in its high
// half and the object number in its low half. Failure is reported by the return value alone, with
// no last error set here.
bool WriteMsgQueueById(uint64_t id, const void* data, DWORD size) {
    const uint32_t object = uint32_t(id);
    const uint32_t gen = uint32_t(id >> 32);
    if (object == 0 || object > kMaxObjects || data == nullptr || size == 0) return false;
    KernelLock lock;
    // The generation check comes first, because the object number may have been reused for
    // something else since the id was made.
    if (!Alive(object, gen) || Obj(object).kind != kQueue || Obj(object).refs == 0) return false;
    QueueState& q = Obj(object).u.queue;
    // At least one reader is required here, even on a queue that allows broken ends. MakeRoom
    // comes last because it may move the ring, which should happen only when the message will be
    // stored.
    if (size > q.cbMaxMessage || q.readers == 0 || Full(q) || !MakeRoom(q)) return false;
    Put(q, data, size, false);
    Kick(lock, object);
    return true;
}

}  // namespace hs::kernel
