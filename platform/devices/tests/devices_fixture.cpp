/*
 * Runs a device host inside the test process, so that device calls made by a test pass through a
 * channel to a server and on to the devices. SetUp builds the manager, the server and the channel
 * in that order, as each needs the one before, and then installs the channel; TearDown removes it
 * before shutting the devices down. The registry helpers write the entries that describe the test
 * driver.
 */
#include "devices_fixture.h"

#include "fault_guard.h"
#include "handset/host/registry.h"
#include "handset/host/text.h"
#include "keyboard.h"
#include "vibrator.h"

namespace devices_test {

// With hostAlive false the call fails as if the host were gone, and the reply stays untouched.
// Changing callerPid makes a request appear to come from another process.
DWORD InProcessChannel::Call(const std::string& request, size_t replyCapacity, std::string* reply) {
    if (!hostAlive) return ERROR_SERVICE_NOT_ACTIVE;
    *reply = server_.Serve(request, callerPid);
    EXPECT_LE(reply->size(), replyCapacity);
    return ERROR_SUCCESS;
}

void DevicesTest::SetUp() {
    hs::devices::InstallFaultGuard();
    testDriver_ = LoadLibraryW(L"devtestdrv.dll");
    ASSERT_NE(testDriver_, nullptr);
    devices_ = std::make_unique<hs::devices::DeviceManager>();
    // The short answer time keeps tests of unanswered keys quick: 200 ms a wait instead of the
    // default 2000.
    devices_->AddBuiltIn(L"KBD1:", std::make_shared<hs::devices::KeyboardDriver>(kAnswerMs));
    devices_->AddBuiltIn(L"LED1:", std::make_shared<hs::devices::VibratorDriver>());
    server_ = std::make_unique<hs::devices::HostServer>(*devices_);
    channel_ = std::make_shared<InProcessChannel>(*server_);
    hs::devices::SetChannel(channel_);
}

void DevicesTest::TearDown() {
    // Removed first, so that no new request arrives through it during the shutdown.
    hs::devices::SetChannel(nullptr);
    devices_->Shutdown();
    // The test's own hold on the module goes last, after the host has shut its drivers down.
    if (testDriver_) FreeLibrary(testDriver_);
}

void DevicesTest::SetDword(const std::wstring& key, const std::wstring& name, DWORD value) {
    ASSERT_EQ(hs::registry::SetStoredValue(HKEY_LOCAL_MACHINE, key, name, REG_DWORD,
                                           std::string_view(reinterpret_cast<const char*>(&value), 4)),
              ERROR_SUCCESS);
}

// The closing zero is stored as part of the value: "TST" becomes eight bytes of UTF-16.
void DevicesTest::SetText(const std::wstring& key, const std::wstring& name, const std::wstring& value) {
    ASSERT_EQ(hs::registry::SetStoredValue(HKEY_LOCAL_MACHINE, key, name, REG_SZ,
                                           hs::ToUtf16LeBytes(value + L'\0')),
              ERROR_SUCCESS);
}

void DevicesTest::RegisterTestDriver(const std::wstring& key, int index, DWORD flags) {
    SetText(key, L"Dll", L"devtestdrv.dll");
    SetText(key, L"Prefix", L"TST");
    // A negative index or zero flags leave the value out altogether, so the host meets a missing
    // entry and not a stored default.
    if (index >= 0) SetDword(key, L"Index", DWORD(index));
    if (flags) SetDword(key, L"Flags", flags);
}

std::string DevicesTest::DriverLog() const {
    auto log = reinterpret_cast<const char* (*)()>(GetProcAddressW(testDriver_, L"TestDriverLog"));
    return log ? log() : "(no test driver)";
}

}  // namespace devices_test
