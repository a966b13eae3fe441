/*
 * Ties this process's handles to references in the shared object table. MakeHandle wraps a
 * reference already taken, and the KernelHandle destructor gives it back under the kernel lock.
 * Resolve goes the other way, from a handle or pseudo handle to an object number and its
 * generation.
 */
#include "kernel_handle.h"

#include <atomic>

#include "handset/errors.h"
#include "objects.h"
#include "process_table.h"
#include "thread_record.h"

namespace hs::kernel {

namespace {
// Each handle remembers the value it was made under; raising it turns the release in older handles
// into a no-op.
std::atomic<uint32_t> g_epoch{1};

const char* KindName(uint8_t kind) {
    switch (kind) {
        case kEvent:
            return "event";
        case kMutex:
            return "mutex";
        case kSemaphore:
            return "semaphore";
        case kThread:
            return "thread";
        case kProcess:
            return "process";
        case kQueue:
            return "message queue";
        default:
            return "kernel object";
    }
}
}  // namespace

KernelHandle::KernelHandle(uint32_t object, uint32_t gen, uint32_t ref, uint8_t kind, uint8_t mode)
    : object(object), gen(gen), ref(ref), kind(kind), mode(mode), epoch_(g_epoch.load()) {}

KernelHandle::~KernelHandle() {
    if (epoch_ != g_epoch.load() || JoinedProc() == 0) return;
    KernelLock lock;
    const RefRecord& r = Shared().refs[ref - 1];
    // The reference slot may have been freed and taken again since, so its object and owner must
    // still match before it is dropped.
    if (r.used && r.object == object && r.proc == JoinedProc() && Alive(object, gen)) DropRef(lock, ref);
}

const char* KernelHandle::Kind() const {
    return KindName(kind);
}

HANDLE MakeHandle(uint32_t object, uint32_t gen, uint32_t ref, uint8_t kind, uint8_t mode) {
    return AddHandle(std::make_shared<KernelHandle>(object, gen, ref, kind, mode));
}

bool Resolve(HANDLE handle, Resolved* out, uint8_t wanted) {
    *out = Resolved{};
    if (handle == CurrentProcessPseudoHandle()) {
        MyProcessObject(&out->object, &out->gen);
        out->kind = kProcess;
    } else if (handle == CurrentThreadPseudoHandle()) {
        ThreadRecord& me = CurrentThread();
        // If no thread object can be had, out->object stays 0 and the check below refuses the
        // handle.
        if (EnsureThreadObject(me)) {
            out->object = me.object;
            out->gen = me.objectGen;
            out->kind = kThread;
        }
    } else if (auto h = LookupHandleAs<KernelHandle>(handle)) {
        out->object = h->object;
        out->gen = h->gen;
        out->kind = h->kind;
        out->mode = h->mode;
        // Moved last, after the fields are read through h. Pseudo handles leave keep empty.
        out->keep = std::move(h);
    }
    if (!out->object || (wanted != kFree && out->kind != wanted)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return true;
}

void NewHandleEpoch() {
    g_epoch.fetch_add(1);
}

}  // namespace hs::kernel
