// A stream driver or service from a module of the handset: "<PREFIX>_Init" and its kin, found by
// the three-letter prefix. Every call into the module runs under the fault guard; a module that
// faulted is failed from then on and is never unloaded (its state is not to be trusted).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "device.h"
#include "handset/devices.h"

namespace hs::devices {

class StreamDriver : public Device {
public:
    // Loads the module and runs its Init with `initContext`. Null with the error (traced) when the
    // module or its Init entry point is missing, Init faults or answers 0.
    static std::shared_ptr<StreamDriver> Load(const std::wstring& name, const std::wstring& dll,
                                              const std::wstring& prefix, DWORD_PTR initContext,
                                              DWORD* error);
    ~StreamDriver() override;

    DWORD Open(DWORD access, DWORD share, DWORD_PTR* openContext) override;
    void Close(DWORD_PTR openContext) override;
    DWORD Read(DWORD_PTR openContext, void* buffer, DWORD bytes, DWORD* done) override;
    DWORD Write(DWORD_PTR openContext, const void* data, DWORD bytes, DWORD* done) override;
    DWORD Seek(DWORD_PTR openContext, LONG amount, DWORD method, DWORD* position) override;
    DWORD IoControl(DWORD_PTR context, DWORD code, uint8_t* in, DWORD inBytes, uint8_t* out, DWORD outBytes,
                    DWORD* actual) override;
    DWORD_PTR DeviceContext() const override { return deviceContext_; }
    void Deinit() override;

    bool Failed() const { return failed_.load(); }

private:
    struct Entries {
        PFN_DEVICE_INIT init = nullptr;
        PFN_DEVICE_DEINIT deinit = nullptr;
        PFN_DEVICE_OPEN open = nullptr;
        PFN_DEVICE_CLOSE close = nullptr;
        PFN_DEVICE_READ read = nullptr;
        PFN_DEVICE_WRITE write = nullptr;
        PFN_DEVICE_SEEK seek = nullptr;
        PFN_DEVICE_IOCONTROL ioControl = nullptr;
    };

    StreamDriver(std::wstring name, HMODULE module, Entries entries);
    // Runs a call into the module; false (and the driver failed, traced) when it faulted.
    bool Guarded(const char* entry, const std::function<void()>& call);

    const std::wstring name_;
    HMODULE module_;
    Entries entries_;
    DWORD_PTR deviceContext_ = 0;
    std::atomic<bool> failed_{false};
};

}  // namespace hs::devices
