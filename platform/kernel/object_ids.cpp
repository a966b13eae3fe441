// Handset-wide object ids for the other modules (the registry's change watches signal events of
// other processes by id).
#include "handset/errors.h"
#include "handset/host/kernel.h"
#include "kernel_handle.h"
#include "objects.h"
#include "waits.h"

namespace hs::kernel {

uint64_t GlobalObjectId(HANDLE handle) {
    uint32_t error = GetLastError();
    Resolved r;
    bool ok = Resolve(handle, &r);
    SetLastError(error);
    return ok ? (uint64_t(r.gen) << 32) | r.object : 0;
}

bool SignalEventById(uint64_t id) {
    const uint32_t object = uint32_t(id);
    const uint32_t gen = uint32_t(id >> 32);
    if (object == 0 || object > kMaxObjects) return false;
    KernelLock lock;
    if (!Alive(object, gen) || Obj(object).kind != kEvent || Obj(object).refs == 0) return false;
    Obj(object).u.event.signalled = 1;
    Kick(lock, object);
    return true;
}

}  // namespace hs::kernel
