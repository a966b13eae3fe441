// A device host inside the test process, reached through the platform's device calls as other
// processes reach the real one; the fakes' drivers and services are registered below HKLM first.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

namespace hs::devices {
class DeviceManager;
class HostServer;
}  // namespace hs::devices

class TestDeviceHost {
public:
    TestDeviceHost();
    ~TestDeviceHost();
    TestDeviceHost(const TestDeviceHost&) = delete;
    TestDeviceHost& operator=(const TestDeviceHost&) = delete;

    // The module's "<PREFIX>Index" entry points under HKLM `key` ("Services\X" or
    // "Drivers\BuiltIn\X"), started: true when it runs.
    bool Start(const std::wstring& key, const wchar_t* dll, const wchar_t* prefix);
    void Stop(const std::wstring& name);

private:
    std::unique_ptr<hs::devices::DeviceManager> devices_;
    std::unique_ptr<hs::devices::HostServer> server_;
};

// A fake's own state record, handed out by its exported function.
template <typename State>
State* FakeState(HMODULE module, const wchar_t* control) {
    auto get = module ? reinterpret_cast<State* (*)()>(GetProcAddressW(module, control)) : nullptr;
    return get ? get() : nullptr;
}
