// The key vibration service on a booted handset: named events set by another process become
// pulses of the vibrator "LED1:", and the frame's vibration client activates the service.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frame/key_vibration.h"
#include "handset/host/devices.h"
#include "handset/host/init.h"
#include "handset/host/registry.h"
#include "tool_runner.h"
#include "windows.h"

namespace {

using tool_runner::RunTool;

constexpr wchar_t kKeyState[] = L"Software\\OEM\\KeyState";

void SetDword(const std::wstring& name, DWORD value) {
    std::string data(sizeof value, '\0');
    std::memcpy(data.data(), &value, sizeof value);
    ASSERT_EQ(hs::registry::SetStoredValue(HKEY_LOCAL_MACHINE, kKeyState, name, REG_DWORD, data),
              ERROR_SUCCESS);
}

std::string PulseLog() {
    std::ifstream log(hs::devices::VibratorLogPath());
    return std::string((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
}

// The lengths of the pulses recorded, which are how long the vibrator was on: at least the
// event's length, and not a scheduling pause longer.
std::vector<int> PulseLengths() {
    std::vector<int> lengths;
    std::istringstream in(PulseLog());
    for (std::string line; std::getline(in, line);) {
        int ms = 0, millivolts = 0;
        EXPECT_EQ(std::sscanf(line.c_str(), "pulse\t%d\t%d", &ms, &millivolts), 2) << line;
        EXPECT_EQ(millivolts, 3000);
        lengths.push_back(ms);
    }
    return lengths;
}

void ExpectPulses(const std::vector<int>& wanted) {
    const std::vector<int> got = PulseLengths();
    ASSERT_EQ(got.size(), wanted.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_GE(got[i], wanted[i]) << i;
        EXPECT_LT(got[i], wanted[i] + 250) << i;
    }
}

std::wstring EventName(int n) {
    return L"APPLICATION_BTN_VIBRATE" + std::to_wstring(n);
}

class KeyVibration : public ::testing::Test {
protected:
    void SetUp() override {
        tool_runner::Result boot = RunTool({"boot"});
        ASSERT_EQ(boot.exit, 0) << boot.err;
        HANDLE started = CreateEventW(nullptr, TRUE, FALSE, hs::init::StartedEventName(20).c_str());
        ASSERT_EQ(WaitForSingleObject(started, 10000), WAIT_OBJECT_0);
        CloseHandle(started);
        recorded_ = CreateEventW(nullptr, FALSE, FALSE, hs::devices::kVibratorRecordedEvent);
    }
    void TearDown() override {
        CloseHandle(recorded_);
        RunTool({"stop"});
    }

    // Sets event n until the vibrator records a pulse: a set that lands in the pause after the
    // last pulse is dropped, as it should be.
    bool SetUntilPulse(int n) {
        HANDLE event = OpenEventW(EVENT_ALL_ACCESS, FALSE, EventName(n).c_str());
        if (event == nullptr) return false;
        bool pulsed = false;
        for (int tries = 0; tries < 20 && !pulsed; ++tries) {
            SetEvent(event);
            pulsed = WaitForSingleObject(recorded_, 500) == WAIT_OBJECT_0;
        }
        CloseHandle(event);
        return pulsed;
    }
    void Set(int n) {
        HANDLE event = OpenEventW(EVENT_ALL_ACCESS, FALSE, EventName(n).c_str());
        ASSERT_NE(event, nullptr);
        SetEvent(event);
        CloseHandle(event);
    }

    HANDLE recorded_ = nullptr;
};

TEST_F(KeyVibration, EachWakeUpGivesOnePulseOfItsEventsLength) {
    SetDword(EventName(1), 300);
    SetDword(EventName(2), 40);
    SetDword(EventName(3), 30);
    SetDword(EventName(5), 0);
    SetDword(L"IgnoreUpDuration", 50);
    // No event exists before the service's first activation.
    EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, EventName(1).c_str()), nullptr);
    HANDLE service = ActivateService(L"qorDevService", 0);
    ASSERT_NE(service, nullptr);
    ASSERT_NE(service, INVALID_HANDLE_VALUE);

    // Two sets of one event give one pulse; event 3 set during event 1's pulse is lost; a
    // length of 0 gives no pulse.
    Set(3);
    Set(3);
    ASSERT_EQ(WaitForSingleObject(recorded_, 5000), WAIT_OBJECT_0);
    ASSERT_TRUE(SetUntilPulse(1));
    Set(3);
    Set(5);
    ASSERT_TRUE(SetUntilPulse(2));
    ExpectPulses({30, 300, 40});
    const tool_runner::Result shown = RunTool({"led"});
    EXPECT_EQ(shown.out, "led\t0\toff\tnotification\nled\t1\toff\tvibrator\n" + PulseLog());

    // Stopped mid-pulse, the service ends at once and its events go away.
    ASSERT_TRUE(SetUntilPulse(1));
    ASSERT_TRUE(DeactivateDevice(service));
    EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, EventName(1).c_str()), nullptr);
}

TEST_F(KeyVibration, TheFramesClientActivatesTheServiceOnItsFirstPulse) {
    EXPECT_EQ(qorDevVibrate(3), 0);
    ASSERT_EQ(WaitForSingleObject(recorded_, 5000), WAIT_OBJECT_0);
    ExpectPulses({20});
}

}  // namespace
