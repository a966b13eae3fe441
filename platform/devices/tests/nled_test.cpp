// The notification-LED calls over "LED1:": two LEDs, the vibrator last, their settings kept and
// recorded (the pulse lengths of a real service are the key vibration tests').
#include <fstream>
#include <sstream>

#include "devices_fixture.h"
#include "handset/nled.h"

namespace devices_test {
namespace {

using NotificationLeds = DevicesTest;

// A log that does not exist reads as an empty string, which lets the refusal test compare with ""
// whether or not the file was ever made.
std::string LedLog() {
    std::ifstream in(hs::devices::VibratorLogPath());
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(NotificationLeds, TwoLedsTheLastAVibratorWhoseOnTimeIsItsPulse) {
    NLED_COUNT_INFO count{};
    ASSERT_TRUE(NLedGetDeviceInfo(NLED_COUNT_INFO_ID, &count));
    EXPECT_EQ(count.cLeds, 2u);
    // The cycle adjustment tells the two apart: -1 for the vibrator, LED 1, and a positive number
    // for LED 0.
    NLED_SUPPORTS_INFO supports{.LedNum = 1};
    ASSERT_TRUE(NLedGetDeviceInfo(NLED_SUPPORTS_INFO_ID, &supports));
    EXPECT_EQ(supports.lCycleAdjust, -1);
    supports = {.LedNum = 0};
    ASSERT_TRUE(NLedGetDeviceInfo(NLED_SUPPORTS_INFO_ID, &supports));
    EXPECT_GT(supports.lCycleAdjust, 0);

    // The named event exists before the vibrator starts. Waiting 0 ms demands that it is already
    // signalled when NLedSetDevice returns.
    HANDLE on = CreateEventW(nullptr, FALSE, FALSE, hs::devices::kVibratorOnEvent);
    NLED_SETTINGS_INFO vibrator{.LedNum = 1, .OffOnBlink = 1};
    ASSERT_TRUE(NLedSetDevice(NLED_SETTINGS_INFO_ID, &vibrator));
    EXPECT_EQ(WaitForSingleObject(on, 0), WAIT_OBJECT_0);
    NLED_SETTINGS_INFO read{.LedNum = 1};
    ASSERT_TRUE(NLedGetDeviceInfo(NLED_SETTINGS_INFO_ID, &read));
    EXPECT_EQ(read.OffOnBlink, 1);
    // A pulse runs from the first on to the first off, so these four calls on the vibrator may
    // leave just one line in the log.
    ASSERT_TRUE(NLedSetDevice(NLED_SETTINGS_INFO_ID, &vibrator));  // on again: still one pulse
    vibrator.OffOnBlink = 0;
    ASSERT_TRUE(NLedSetDevice(NLED_SETTINGS_INFO_ID, &vibrator));
    ASSERT_TRUE(NLedSetDevice(NLED_SETTINGS_INFO_ID, &vibrator));  // off again: nothing
    NLED_SETTINGS_INFO led{.LedNum = 0, .OffOnBlink = 2, .TotalCycleTime = 1000000, .OnTime = 500000};
    ASSERT_TRUE(NLedSetDevice(NLED_SETTINGS_INFO_ID, &led));

    std::istringstream lines(LedLog());
    std::string pulse, blink, more;
    ASSERT_TRUE(std::getline(lines, pulse));
    int ms = 0, millivolts = 0;
    ASSERT_EQ(std::sscanf(pulse.c_str(), "pulse\t%d\t%d", &ms, &millivolts), 2) << pulse;
    // The length is the real time between on and off, which may round to 0 here, so only its sign
    // is checked; the voltage is fixed.
    EXPECT_GE(ms, 0);
    EXPECT_EQ(millivolts, 3000);
    ASSERT_TRUE(std::getline(lines, blink));
    EXPECT_EQ(blink, "led\t0\tblink");
    // No third line may follow: the repeated on and off calls went unrecorded.
    EXPECT_FALSE(std::getline(lines, more));
    read = {.LedNum = 0};
    ASSERT_TRUE(NLedGetDeviceInfo(NLED_SETTINGS_INFO_ID, &read));
    EXPECT_EQ(read.OnTime, 500000);
    CloseHandle(on);
}

TEST_F(NotificationLeds, OtherIdsAndLedsAreRefused) {
    // With two LEDs the numbers are 0 and 1, so 2 is the first one out of range; likewise 3 is the
    // first OffOnBlink value past blink.
    NLED_SETTINGS_INFO settings{.LedNum = 2, .OffOnBlink = 1};
    EXPECT_FALSE(NLedSetDevice(NLED_SETTINGS_INFO_ID, &settings));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    settings = {.LedNum = 0, .OffOnBlink = 3};
    EXPECT_FALSE(NLedSetDevice(NLED_SETTINGS_INFO_ID, &settings));
    settings.OffOnBlink = 1;
    EXPECT_FALSE(NLedSetDevice(NLED_COUNT_INFO_ID, &settings));
    EXPECT_FALSE(NLedSetDevice(NLED_SETTINGS_INFO_ID, nullptr));
    EXPECT_FALSE(NLedGetDeviceInfo(3, &settings));
    settings.LedNum = 2;
    EXPECT_FALSE(NLedGetDeviceInfo(NLED_SETTINGS_INFO_ID, &settings));
    EXPECT_FALSE(NLedGetDeviceInfo(NLED_COUNT_INFO_ID, nullptr));
    // None of the refused settings may have reached the log.
    EXPECT_EQ(LedLog(), "");
}

}  // namespace
}  // namespace devices_test
