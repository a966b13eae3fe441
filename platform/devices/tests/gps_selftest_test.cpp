// The self-test codes of the built-in "GPS0:" and the settings the handset tool gives them.
#include <fstream>
#include <iterator>

#include "devices_fixture.h"
#include "gps_device.h"
#include "handset/host/gps_selftest.h"

namespace devices_test {
namespace {

using namespace hs::devices;
// The base set-up runs first, so the GPS device joins a device manager the fixture has already
// prepared; the tests then reach it through plain CreateFileW on its name.
class GpsSelfTest : public DevicesTest {
protected:
    void SetUp() override {
        DevicesTest::SetUp();
        devices_->AddBuiltIn(L"GPS0:", std::make_shared<GpsDevice>());
    }
};

HANDLE OpenGps() {
    return CreateFileW(L"GPS0:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

BOOL Control(HANDLE gps, DWORD code, void* in = nullptr, DWORD inBytes = 0, void* out = nullptr,
             DWORD outBytes = 0) {
    return DeviceIoControl(gps, code, in, inBytes, out, outBytes, nullptr, nullptr);
}

// The word starts as 0xAAAA, so a control that reports success without writing its output shows up
// as 43690, not as a believable 0 or 1.
DWORD Result(HANDLE gps) {
    DWORD word = 0xAAAA;
    EXPECT_TRUE(Control(gps, kGpsSelfTestResult, nullptr, 0, &word, 4));
    return word;
}

TEST_F(GpsSelfTest, TheEventComesAfterEachStartAndTheResultWordFollowsTheSetting) {
    SetDword(kGpsSelfTestKey, L"After", 30);
    HANDLE gps = OpenGps();
    ASSERT_NE(gps, INVALID_HANDLE_VALUE);
    // The event resets itself: each successful wait uses up the signal, so the second wait can
    // only pass on a signal from the second start.
    HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    DWORD handleWord = DWORD(reinterpret_cast<uintptr_t>(done));
    ASSERT_TRUE(Control(gps, kGpsSelfTestRegisterEvent, &handleWord, 4));
    ASSERT_TRUE(Control(gps, kGpsSelfTestStart));
    EXPECT_EQ(WaitForSingleObject(done, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(Result(gps), 1u);  // a fix unless told otherwise
    ASSERT_TRUE(Control(gps, kGpsSelfTestFinish));

    // The device stays open while the setting changes, so the new value has to be picked up after
    // the open.
    SetDword(kGpsSelfTestKey, L"Result", 0);
    ASSERT_TRUE(Control(gps, kGpsSelfTestStart));
    EXPECT_EQ(WaitForSingleObject(done, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(Result(gps), 0u);

    // Never: the caller times out and stops; a stop also takes back an event still to come.
    SetDword(kGpsSelfTestKey, L"After", kGpsSelfTestNever);
    ASSERT_TRUE(Control(gps, kGpsSelfTestStart));
    // Changing the delay now must not revive the run that began with Never. The wait lasts 300 ms
    // so that an event due after 100 would have shown itself.
    SetDword(kGpsSelfTestKey, L"After", 100);
    EXPECT_EQ(WaitForSingleObject(done, 300), DWORD(WAIT_TIMEOUT));
    ASSERT_TRUE(Control(gps, kGpsSelfTestStart));
    ASSERT_TRUE(Control(gps, kGpsSelfTestStop));
    EXPECT_EQ(WaitForSingleObject(done, 300), DWORD(WAIT_TIMEOUT));

    // Wrong sizes.
    DWORD word = 0, two[2] = {};
    // Each row breaks one size rule: registering takes exactly 4 bytes in, start, stop and finish
    // take no buffers, and the result takes 4 bytes out and nothing in.
    struct Bad {
        DWORD code;
        void* in;
        DWORD inBytes;
        void* out;
        DWORD outBytes;
    } bad[] = {
        {kGpsSelfTestRegisterEvent, two, 8, nullptr, 0}, {kGpsSelfTestRegisterEvent, nullptr, 0, nullptr, 0},
        {kGpsSelfTestStart, &word, 4, nullptr, 0},       {kGpsSelfTestStop, nullptr, 0, &word, 4},
        {kGpsSelfTestFinish, &word, 4, nullptr, 0},      {kGpsSelfTestResult, nullptr, 0, two, 8},
        {kGpsSelfTestResult, nullptr, 0, nullptr, 0},    {kGpsSelfTestResult, &word, 4, &word, 4},
    };
    for (const Bad& b : bad) {
        EXPECT_FALSE(Control(gps, b.code, b.in, b.inBytes, b.out, b.outBytes)) << std::hex << b.code;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER)) << std::hex << b.code;
    }
    CloseHandle(done);
    CloseHandle(gps);

    std::ifstream log(GpsCallLogPath());
    std::string first;
    ASSERT_TRUE(std::getline(log, first));
    // The code's ten characters and the tab make 11, so a longer line proves that something
    // follows the tab.
    EXPECT_EQ(first.substr(0, 11), "0x01076DD8\t");
    EXPECT_GT(first.size(), 11u);  // the caller's program
}

TEST_F(GpsSelfTest, RefusedOpensFail) {
    SetDword(kGpsSelfTestKey, L"Refuse", 1);
    EXPECT_EQ(OpenGps(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_READY));
    // The same registered device opens once the setting is 0, so the refusal is decided at each
    // open.
    SetDword(kGpsSelfTestKey, L"Refuse", 0);
    HANDLE gps = OpenGps();
    EXPECT_NE(gps, INVALID_HANDLE_VALUE);
    CloseHandle(gps);
}

}  // namespace
}  // namespace devices_test
