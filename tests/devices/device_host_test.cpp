// The device host on a booted handset, reached from another process: the shell's key hook
// pressed by the tool, the vibrator, a service from the registry, a driver that faults, and the
// host's end.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>

#include "handset/host/devices.h"
#include "handset/host/init.h"
#include "handset/host/registry.h"
#include "handset/host/text.h"
#include "tool_runner.h"
#include "windows.h"

namespace {

using tool_runner::RunTool;

// Failure comes back as INVALID_HANDLE_VALUE, not null, so callers compare with that.
HANDLE OpenDevice(const wchar_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

// The terminating NUL is stored as part of the data. A failed assertion here ends only this
// helper; the test that called it goes on.
void SetText(const std::wstring& key, const std::wstring& name, const std::wstring& value) {
    ASSERT_EQ(hs::registry::SetStoredValue(HKEY_LOCAL_MACHINE, key, name, REG_SZ,
                                           hs::ToUtf16LeBytes(value + L'\0')),
              ERROR_SUCCESS);
}

class BootedHandset : public ::testing::Test {
protected:
    void SetUp() override {
        // A service of the image that the host loads when it starts.
        SetText(L"Services\\TestService", L"Dll", L"devtestdrv.dll");
        SetText(L"Services\\TestService", L"Prefix", L"TST");
        // The host alone: the shell of the start list would hook the keys these tests press.
        RunTool({"reg", "delete", "HKLM\\Init", "Launch50"});
        // Results are ignored, so a value that is already absent does not fail the setup.
        RunTool({"reg", "delete", "HKLM\\Init", "Depend50"});
        tool_runner::Result boot = RunTool({"boot"});
        ASSERT_EQ(boot.exit, 0) << boot.err;
        // The trailing space keeps an entry such as 200 from matching.
        ASSERT_NE(boot.out.find("started 20 "), std::string::npos) << boot.out;
        // Manual-reset and opened by name, so it does not matter which side creates it first, and
        // a signal set before the wait still counts.
        HANDLE started = CreateEventW(nullptr, TRUE, FALSE, hs::init::StartedEventName(20).c_str());
        ASSERT_EQ(WaitForSingleObject(started, 10000), WAIT_OBJECT_0);
        CloseHandle(started);
    }
    // gtest runs this after a failed SetUp too. The result is ignored because a test may already
    // have stopped the host.
    void TearDown() override { RunTool({"stop"}); }
};

// The test plays the shell: a thread answers the hook's events while the tool presses the key from
// another process.
TEST_F(BootedHandset, TheShellsKeyHookIsPressedByTheTool) {
    HANDLE get = CreateEventW(nullptr, FALSE, FALSE, L"GetFromKeyEvent_26");
    HANDLE back = CreateEventW(nullptr, FALSE, FALSE, L"SendBackToKeyEvent_26");
    std::string seen;
    std::thread owner([&] {
        // Two passes, one for each event of a press. The timeout ends the loop, so the join below
        // cannot hang when no event comes.
        for (int i = 0; i < 2 && WaitForSingleObject(get, 10000) == WAIT_OBJECT_0; ++i) {
            const DWORD data = GetEventData(get);
            seen += std::to_string(data) + " ";
            // The key stays in bits 4 to 11 and the low four bits become 9: 0x5C0 and 0x5C1 both
            // give 0x5C9. The data must be set before the event, or the waiter could wake to an
            // old value.
            SetEventData(back, (((data >> 4) & 0xFF) << 4) | 0x9);
            SetEvent(back);
        }
    });
    HANDLE kbd = OpenDevice(L"KBD1:");
    ASSERT_NE(kbd, INVALID_HANDLE_VALUE);
    // The first byte, 26, is the number at the end of both event names; 0x5C is the key pressed
    // below.
    const unsigned char record[16] = {26, 0, 0, 0, 0x5C, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    ASSERT_TRUE(
        DeviceIoControl(kbd, hs::devices::kHookControl, (void*)record, 16, nullptr, 0, nullptr, nullptr));
    CloseHandle(kbd);

    tool_runner::Result press = RunTool({"hwkey", "0x5C"});
    // Joining first makes it safe to read what the thread wrote to `seen`.
    owner.join();
    EXPECT_EQ(press.exit, 0) << press.err;
    EXPECT_EQ(press.out, "hook\n");
    // In decimal this is "1472 1473 ".
    EXPECT_EQ(seen, std::to_string(0x5C0) + " " + std::to_string(0x5C1) + " ");
    CloseHandle(get);
    CloseHandle(back);
}

TEST_F(BootedHandset, DevicesServeOtherProcessesAndAFaultStaysInItsDriver) {
    HANDLE recorded = CreateEventW(nullptr, FALSE, FALSE, hs::devices::kVibratorRecordedEvent);
    HANDLE led = OpenDevice(L"LED1:");
    ASSERT_NE(led, INVALID_HANDLE_VALUE);
    // The low word is 50 and the high word 3000, the two numbers of each log line.
    DWORD pulse = 50 + 3000 * 65536;
    ASSERT_TRUE(DeviceIoControl(led, hs::devices::kVibrateControl, &pulse, 4, nullptr, 0, nullptr, nullptr));
    ASSERT_EQ(WaitForSingleObject(recorded, 5000), WAIT_OBJECT_0);

    HANDLE service = GetServiceHandle(const_cast<LPWSTR>(L"TST1:"), nullptr, nullptr);
    ASSERT_NE(service, INVALID_HANDLE_VALUE);
    char out[4] = {};
    DWORD returned = 0;
    // Code 1 echoes its input; the returned length, not a NUL, bounds the reply.
    ASSERT_TRUE(ServiceIoControl(service, 1, (void*)"ok", 2, out, 4, &returned, nullptr));
    EXPECT_EQ(std::string(out, returned), "ok");
    // Services run in the platform's service host.
    char program[64] = {};
    ASSERT_TRUE(ServiceIoControl(service, 5, nullptr, 0, program, sizeof program, &returned, nullptr));
    EXPECT_EQ(std::string(program, returned), "\\Windows\\services.exe");
    // Code 3 is the call that faults: the caller gets an error instead of losing the host.
    EXPECT_FALSE(ServiceIoControl(service, 3, nullptr, 0, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_GEN_FAILURE));
    CloseHandle(service);
    // The host lives on.
    ASSERT_TRUE(DeviceIoControl(led, hs::devices::kVibrateControl, &pulse, 4, nullptr, 0, nullptr, nullptr));
    // The event resets itself, so this wait needs the second pulse, and the log then holds both
    // lines.
    ASSERT_EQ(WaitForSingleObject(recorded, 5000), WAIT_OBJECT_0);
    std::ifstream log(hs::devices::VibratorLogPath());
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "pulse\t50\t3000\npulse\t50\t3000\n");

    // With the host ended, what it served fails at once.
    ASSERT_EQ(RunTool({"stop"}).exit, 0);
    // The handle was opened before the stop and is still open here; only the host behind it has
    // gone.
    EXPECT_FALSE(DeviceIoControl(led, hs::devices::kVibrateControl, &pulse, 4, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SERVICE_NOT_ACTIVE));
    CloseHandle(led);
    CloseHandle(recorded);
}

}  // namespace
