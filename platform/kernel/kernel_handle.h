// A handle of this process to a kernel object: one entry of the core handle table holding one
// reference of the object, released when the handle is closed.
#pragma once

#include <memory>

#include "handset/base.h"
#include "handset/host/handles.h"
#include "section.h"

namespace hs::kernel {

class KernelHandle final : public HandleObject {
public:
    KernelHandle(uint32_t object, uint32_t gen, uint32_t ref, uint8_t kind, uint8_t mode);
    ~KernelHandle() override;
    const char* Kind() const override;

    const uint32_t object;
    const uint32_t gen;
    const uint32_t ref;
    const uint8_t kind;
    const uint8_t mode;

private:
    const uint32_t epoch_;
};

// A new handle for a reference taken under the kernel lock (call it after the lock is gone).
HANDLE MakeHandle(uint32_t object, uint32_t gen, uint32_t ref, uint8_t kind, uint8_t mode);

// The object behind a handle of this process, pseudo handles included. `keep` holds the handle's
// entry while the caller uses the object.
struct Resolved {
    std::shared_ptr<KernelHandle> keep;
    uint32_t object = 0;
    uint32_t gen = 0;
    uint8_t kind = kFree;
    uint8_t mode = kModeAny;
};
// False, with ERROR_INVALID_HANDLE, when the handle is not a kernel object of kind `wanted`
// (kFree: of any kind).
bool Resolve(HANDLE handle, Resolved* out, uint8_t wanted = kFree);

inline HANDLE CurrentProcessPseudoHandle() {
    return reinterpret_cast<HANDLE>(uintptr_t(0x42));
}
inline HANDLE CurrentThreadPseudoHandle() {
    return reinterpret_cast<HANDLE>(uintptr_t(0x41));
}

// A forked child must not release the references its copied handles name.
void NewHandleEpoch();

}  // namespace hs::kernel
