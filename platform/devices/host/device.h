// One device as the host serves it: a stream driver or service from a module, or a device built
// into the host. The host calls these from any of its threads, several at once.
#pragma once

#include <cstdint>

#include "handset/base.h"
#include "handset/errors.h"

namespace hs::devices {

// During an IoControl: the handset-wide id of the kernel object whose handle the caller passed as
// the call's 4-byte input (0 when the input is no handle). A built-in device sets the caller's
// event with kernel::SignalEventById, for as long as the caller keeps its handle.
uint64_t CallerEventId();
// During a call: the calling process.
DWORD CallerProcessId();

class Device {
public:
    virtual ~Device() = default;

    // Each returns ERROR_SUCCESS or the error the caller gets. A device without the operation
    // answers ERROR_NOT_SUPPORTED.
    virtual DWORD Open(DWORD access, DWORD share, DWORD_PTR* openContext);
    virtual void Close(DWORD_PTR openContext);
    virtual DWORD Read(DWORD_PTR openContext, void* buffer, DWORD bytes, DWORD* done);
    virtual DWORD Write(DWORD_PTR openContext, const void* data, DWORD bytes, DWORD* done);
    virtual DWORD Seek(DWORD_PTR openContext, LONG amount, DWORD method, DWORD* position);
    // context: the open context, or for a service handle the service's device context.
    virtual DWORD IoControl(DWORD_PTR context, DWORD code, uint8_t* in, DWORD inBytes, uint8_t* out,
                            DWORD outBytes, DWORD* actual);
    // The device context that service handles pass to IoControl.
    virtual DWORD_PTR DeviceContext() const { return 0; }
    // Runs once, after the last call has returned; no call comes after it.
    virtual void Deinit() {}
};

}  // namespace hs::devices
