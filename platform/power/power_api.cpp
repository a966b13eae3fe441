// Power notification requests, kept handset-wide in the region's "power" section: the queue's
// object id, the requesting process and the kinds it asked for; and the state of the last
// transition. The requester also holds a write
// handle of its queue, as the power manager does, so the queue is not broken while it waits.
#include "handset/power.h"

#include <pthread.h>

#include <cstring>
#include <vector>

#include "handset/errors.h"
#include "handset/host/kernel.h"
#include "handset/host/power.h"
#include "handset/host/region.h"
#include "handset/host/shared_lock.h"
#include "handset/kernel.h"

namespace {

constexpr int kMaxRequests = 64;
constexpr uint32_t kSectionLayout = 2;

struct Request {
    uint64_t queue;    // kernel object id; 0: a free slot
    uint64_t process;  // kernel process key of the requester
    uint32_t flags;
    uint32_t gen;     // bumped when the slot is taken, so an old handle names nothing
    uint64_t writer;  // the requester's write handle of the queue (a value of its table)
};

struct Section {
    pthread_mutex_t lock;
    Request requests[kMaxRequests];
    uint32_t state;  // POWER_STATE_* of the last transition; 0: none since the boot (on)
};

Section& Table() {
    static Section* section = static_cast<Section*>(hs::RegionSection(
        "power", sizeof(Section),
        [](void* memory) { hs::InitSharedLock(&static_cast<Section*>(memory)->lock); }, kSectionLayout));
    return *section;
}

// The table is whole after every write of a slot: nothing to repair.
class Lock {
public:
    Lock() {
        hs::TakeSharedLock(
            &Table().lock, [](void*) {}, nullptr, "the power notifications' lock");
    }
    ~Lock() { pthread_mutex_unlock(&Table().lock); }
};

HANDLE Token(int slot, uint32_t gen) {
    return reinterpret_cast<HANDLE>((uintptr_t(gen) << 8) | uintptr_t(slot + 1));
}

bool FromToken(HANDLE h, int* slot, uint32_t* gen) {
    uintptr_t v = reinterpret_cast<uintptr_t>(h);
    *slot = int(v & 0xFF) - 1;
    *gen = uint32_t(v >> 8);
    return *slot >= 0 && *slot < kMaxRequests;
}

}  // namespace

extern "C" HANDLE RequestPowerNotifications(HANDLE hMsgQ, DWORD Flags) {
    const uint64_t queue = hs::kernel::GlobalObjectId(hMsgQ);
    if (queue == 0 || Flags == 0) {
        SetLastError(queue == 0 ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    MSGQUEUEOPTIONS options = {sizeof options, 0, 0, 0, FALSE};
    HANDLE writer = OpenMsgQueue(GetCurrentProcess(), hMsgQ, &options);
    if (writer == nullptr) return nullptr;
    const hs::kernel::ProcessKey me = hs::kernel::MyProcessKey();
    Lock lock;
    Section& s = Table();
    for (int i = 0; i < kMaxRequests; ++i) {
        Request& r = s.requests[i];
        if (r.queue != 0 && hs::kernel::ProcessLives(r.process)) continue;
        r.queue = queue;
        r.process = me;
        r.flags = Flags;
        r.gen = (r.gen + 1) & 0xFFFFFF;
        if (r.gen == 0) r.gen = 1;
        r.writer = uint64_t(reinterpret_cast<uintptr_t>(writer));
        return Token(i, r.gen);
    }
    CloseMsgQueue(writer);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

extern "C" DWORD StopPowerNotifications(HANDLE h) {
    int slot = 0;
    uint32_t gen = 0;
    HANDLE writer = nullptr;
    {
        Lock lock;
        if (!FromToken(h, &slot, &gen)) return ERROR_INVALID_HANDLE;
        Request& r = Table().requests[slot];
        if (r.queue == 0 || r.gen != gen || r.process != hs::kernel::MyProcessKey())
            return ERROR_INVALID_HANDLE;
        writer = reinterpret_cast<HANDLE>(uintptr_t(r.writer));
        r.queue = 0;
        r.writer = 0;
    }
    CloseMsgQueue(writer);
    return ERROR_SUCCESS;
}

namespace hs::power {

int BroadcastTransition(DWORD flags, const wchar_t* name) {
    const size_t chars = std::wcslen(name) + 1;
    std::vector<uint8_t> record(offsetof(POWER_BROADCAST, SystemPowerState) + chars * sizeof(WCHAR));
    auto* message = reinterpret_cast<POWER_BROADCAST*>(record.data());
    message->Message = PBT_TRANSITION;
    message->Flags = flags;
    message->Length = DWORD(chars * sizeof(WCHAR));
    std::memcpy(message->SystemPowerState, name, chars * sizeof(WCHAR));
    std::vector<uint64_t> queues;
    {
        Lock lock;
        Table().state = flags;
        for (const Request& r : Table().requests) {
            if (r.queue != 0 && (r.flags & PBT_TRANSITION) && kernel::ProcessLives(r.process))
                queues.push_back(r.queue);
        }
    }
    int sent = 0;
    for (uint64_t queue : queues)
        if (kernel::WriteMsgQueueById(queue, record.data(), DWORD(record.size()))) ++sent;
    return sent;
}

bool WakeDisplay() {
    {
        Lock lock;
        if (!(Table().state &
              (POWER_STATE_SUSPEND | POWER_STATE_OFF | POWER_STATE_IDLE | POWER_STATE_USERIDLE)))
            return false;
    }
    BroadcastTransition(POWER_STATE_ON, L"on");
    return true;
}

}  // namespace hs::power
