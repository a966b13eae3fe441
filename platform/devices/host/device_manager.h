// The devices the host serves and the opens of every process on them. Drivers and services come
// from the registry (HKLM "Drivers\BuiltIn\<name>", "Services\<name>": "Dll", "Prefix", "Index",
// "Order", "Flags", "Context"), the platform's own devices are added as built-ins. A driver is
// unloaded only after its last call has returned.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device.h"

namespace hs::devices {

enum class DeviceKind { BuiltIn, Driver, Service };

struct Listing {
    std::wstring name;  // "QGS0:"
    DeviceKind kind = DeviceKind::BuiltIn;
    std::wstring key;  // below HKLM; empty for a built-in
    std::wstring dll;
    bool failed = false;  // a call into it faulted
    size_t opens = 0;
};

class DeviceManager {
public:
    // "Flags" bit of a service that loads only when ActivateService asks for it.
    static constexpr DWORD kLoadOnActivate = 0x4;

    DeviceManager() = default;
    ~DeviceManager();
    DeviceManager(const DeviceManager&) = delete;
    DeviceManager& operator=(const DeviceManager&) = delete;

    void AddBuiltIn(const std::wstring& name, std::shared_ptr<Device> device);
    // The drivers of Drivers\BuiltIn in "Order" (those without it last, by key name), then the
    // services of Services that load at start. Each that fails is traced and left out.
    void LoadAtStart();

    // Ids of activations and opens: unique in this host, never those of an earlier host. Only a
    // process that activated a driver (or was given the running one) may deactivate it; pid 0 is
    // the host's own.
    DWORD ActivateService(const std::wstring& serviceName, DWORD pid, uint64_t* activationId);
    DWORD ActivateDevice(const std::wstring& keyPath, DWORD pid, uint64_t* activationId);
    DWORD Deactivate(uint64_t activationId, DWORD pid);
    // The handset's own control: a service of Services\<name>, else the driver of
    // Drivers\BuiltIn\<name>, started for the host; and one stopped by its key name or device name.
    DWORD StartByName(const std::wstring& keyName, uint64_t* activationId);
    DWORD StopByName(const std::wstring& name);

    DWORD Open(const std::wstring& name, DWORD access, DWORD share, DWORD pid, uint64_t* openId);
    // An open on a running service's device context, for ServiceIoControl.
    DWORD OpenService(const std::wstring& name, DWORD pid, uint64_t* openId, std::wstring* dll);
    DWORD Close(uint64_t openId, DWORD pid);
    DWORD Read(uint64_t openId, DWORD pid, void* buffer, DWORD bytes, DWORD* done);
    DWORD Write(uint64_t openId, DWORD pid, const void* data, DWORD bytes, DWORD* done);
    DWORD Seek(uint64_t openId, DWORD pid, LONG amount, DWORD method, DWORD* position);
    DWORD IoControl(uint64_t openId, DWORD pid, DWORD code, uint8_t* in, DWORD inBytes, uint8_t* out,
                    DWORD outBytes, DWORD* actual);

    // Closes what a process that ended left open.
    void CloseOpensOf(DWORD pid);
    std::vector<Listing> List() const;
    // Deinit of every device, newest first.
    void Shutdown();

private:
    struct Loaded {
        uint64_t id = 0;
        Listing info;
        std::wstring keyContext;         // what a driver's Init gets, kept for its life
        std::vector<DWORD> activatedBy;  // under the manager's lock
        std::shared_ptr<Device> device;
        std::mutex gate;
        std::condition_variable idle;
        int calls = 0;
        bool closing = false;
    };
    struct OpenRecord {
        std::shared_ptr<Loaded> loaded;
        DWORD_PTR context = 0;
        DWORD pid = 0;
        bool service = false;  // on the device context: nothing to close in the driver
    };
    class Use;

    DWORD Load(const std::wstring& keyPath, DeviceKind kind, DWORD pid, uint64_t* activationId);
    uint64_t NewId();
    std::shared_ptr<Loaded> Find(const std::wstring& name) const;
    DWORD FindOpen(uint64_t openId, DWORD pid, OpenRecord* record) const;
    bool NameInUse(const std::wstring& name) const;
    void Unload(const std::shared_ptr<Loaded>& loaded);
    void SweepEndedProcesses();

    mutable std::mutex lock_;
    std::vector<std::shared_ptr<Loaded>> loaded_;  // in load order
    std::map<uint64_t, OpenRecord> opens_;
    uint32_t nextId_ = 0;
    std::mutex activateLock_;  // one load at a time, so that two activations never race for a name
};

}  // namespace hs::devices
