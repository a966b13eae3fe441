// Power notifications: a transition reaches every live request for transitions, in order, in the
// platform's record; a stopped request and a request of an ended process get nothing.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "handset/host/power.h"
#include "handset/power.h"
#include "handset/testing/child_process.h"

namespace {

HANDLE ReadQueue(const wchar_t* name) {
    MSGQUEUEOPTIONS options = {sizeof options, 0, 0, 1024, TRUE};
    return CreateMsgQueue(name, &options);
}

// The flags and state name of the next message, or "none".
std::string Next(HANDLE queue, DWORD timeout = 0) {
    alignas(POWER_BROADCAST) unsigned char buffer[1024] = {};
    DWORD read = 0, flags = 0;
    if (!ReadMsgQueue(queue, buffer, sizeof buffer, &read, timeout, &flags)) return "none";
    auto* message = reinterpret_cast<POWER_BROADCAST*>(buffer);
    std::wstring name(message->SystemPowerState, message->Length / sizeof(WCHAR) - 1);
    return std::to_string(message->Message) + " " + std::to_string(message->Flags) + " " +
           std::string(name.begin(), name.end());
}

TEST(PowerNotifications, ATransitionReachesEachRequestUntilItStops) {
    HANDLE a = ReadQueue(L"PowerTestA");
    HANDLE b = ReadQueue(nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    HANDLE requestA = RequestPowerNotifications(a, PBT_TRANSITION);
    HANDLE requestB = RequestPowerNotifications(b, POWER_NOTIFY_ALL);
    HANDLE statusOnly = RequestPowerNotifications(ReadQueue(nullptr), PBT_POWERSTATUSCHANGE);
    ASSERT_NE(requestA, nullptr);
    ASSERT_NE(requestB, nullptr);
    ASSERT_NE(statusOnly, nullptr);

    // The queue waits while it is empty: the request holds a writer, so it is not broken.
    EXPECT_EQ(WaitForSingleObject(a, 0), DWORD(WAIT_TIMEOUT));
    EXPECT_EQ(hs::power::BroadcastTransition(POWER_STATE_SUSPEND, L"suspend"), 2);
    EXPECT_EQ(hs::power::BroadcastTransition(POWER_STATE_ON, L"on"), 2);
    EXPECT_EQ(WaitForSingleObject(a, 0), DWORD(WAIT_OBJECT_0));
    EXPECT_EQ(Next(a), "1 2097152 suspend");
    EXPECT_EQ(Next(a), "1 65536 on");
    EXPECT_EQ(Next(b), "1 2097152 suspend");

    EXPECT_EQ(StopPowerNotifications(requestA), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(StopPowerNotifications(requestA), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(StopPowerNotifications(nullptr), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(hs::power::BroadcastTransition(POWER_STATE_SUSPEND, L"suspend"), 1);
    EXPECT_EQ(Next(a), "none");
    EXPECT_EQ(RequestPowerNotifications(nullptr, PBT_TRANSITION), nullptr);
}

// A child asks into its queue and ends: its request no longer counts.
TEST(PowerNotifications, DISABLED_ChildRequestsAndEnds) {
    HANDLE queue = ReadQueue(L"PowerTestChild");
    if (queue == nullptr || RequestPowerNotifications(queue, PBT_TRANSITION) == nullptr) std::exit(1);
    std::exit(0);
}

TEST(PowerNotifications, ARequestOfAnEndedProcessGetsNothing) {
    hs::testing::ChildProcess child =
        hs::testing::ChildProcess::TestCase("PowerNotifications.DISABLED_ChildRequestsAndEnds");
    ASSERT_TRUE(child.started());
    ASSERT_EQ(child.Wait(), 0);
    EXPECT_EQ(hs::power::BroadcastTransition(POWER_STATE_SUSPEND, L"suspend"), 0);
}

}  // namespace
