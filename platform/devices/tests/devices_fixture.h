// A device host in the test's own process, reached through the channel as other processes reach
// the real one, and the test driver's registry entries.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "device_manager.h"
#include "handset/host/devices.h"
#include "host_server.h"
#include "windows.h"

namespace devices_test {

class InProcessChannel : public hs::devices::Channel {
public:
    explicit InProcessChannel(hs::devices::HostServer& server) : server_(server) {}
    DWORD Call(const std::string& request, size_t replyCapacity, std::string* reply) override;

    std::atomic<bool> hostAlive{true};
    std::atomic<DWORD> callerPid{GetCurrentProcessId()};

private:
    hs::devices::HostServer& server_;
};

class DevicesTest : public ::testing::Test {
protected:
    // How long the keyboard waits for a hook's answer here.
    static constexpr DWORD kAnswerMs = 200;

    void SetUp() override;
    void TearDown() override;

    // HKLM `key` for the test driver: "Dll", "Prefix" TST, and "Index" unless index < 0.
    static void RegisterTestDriver(const std::wstring& key, int index, DWORD flags = 0);
    static void SetDword(const std::wstring& key, const std::wstring& name, DWORD value);
    static void SetText(const std::wstring& key, const std::wstring& name, const std::wstring& value);
    // What the test driver has recorded so far (the test holds the module, so the record outlives
    // the host's unload).
    std::string DriverLog() const;

    std::unique_ptr<hs::devices::DeviceManager> devices_;
    std::unique_ptr<hs::devices::HostServer> server_;
    std::shared_ptr<InProcessChannel> channel_;
    HMODULE testDriver_ = nullptr;
};

}  // namespace devices_test
