// The SIM manager's calls. A handle is the caller's session with the SIM; the SIM itself is the
// one in the phone store, shared by every process of the handset.
#include <new>

#include "handset/host/sim.h"
#include "handset/sim.h"
#include "sim_store.h"

struct SimHandle {
    static constexpr DWORD kMagic = 0x5349'4D31;  // "SIM1"
    DWORD magic = kMagic;
};

namespace {
bool Valid(HSIM sim) {
    return sim != nullptr && sim->magic == SimHandle::kMagic;
}
}  // namespace

extern "C" HRESULT SimInitialize(DWORD, SIMCALLBACK, DWORD, LPHSIM lphSim) {
    if (lphSim == nullptr) return E_INVALIDARG;
    *lphSim = new (std::nothrow) SimHandle;
    return *lphSim ? S_OK : E_OUTOFMEMORY;
}

extern "C" HRESULT SimDeinitialize(HSIM hSim) {
    if (!Valid(hSim)) return E_INVALIDARG;
    hSim->magic = 0;
    delete hSim;
    return S_OK;
}

extern "C" HRESULT SimDeleteMessage(HSIM hSim, DWORD dwStorage, DWORD dwIndex) {
    if (!Valid(hSim) || dwStorage != SIM_SMSSTORAGE_SIM) return E_INVALIDARG;
    if (dwIndex < 1 || dwIndex > DWORD(hs::sim::kMaxSlot)) return SIM_E_INVALIDINDEX;
    return hs::sim::DeleteSlot(dwIndex);
}

extern "C" HRESULT SimGetLockingStatus(HSIM hSim, DWORD dwLockingFacility, LPWSTR, BOOL* pfEnabled) {
    if (!Valid(hSim) || pfEnabled == nullptr || dwLockingFacility < SIM_LOCKFACILITY_CNTRL ||
        dwLockingFacility > SIM_LOCKFACILITY_SIM)
        return E_INVALIDARG;
    bool on = false;
    // The handset's SIM has only its PIN lock.
    if (dwLockingFacility == SIM_LOCKFACILITY_SIM && !hs::sim::ReadPinLock(&on)) return SIM_E_SIMFAILURE;
    *pfEnabled = on ? TRUE : FALSE;
    return S_OK;
}
