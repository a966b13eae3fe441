// The main window passes no activation on while the power monitor says the phone is suspending.
#include <gtest/gtest.h>

#include "frame/power_monitor.h"
#include "handset/host/power.h"
#include "handset/power.h"
#include "shell_support.h"

namespace {

class PowerActivationTest : public frame_test::ShellTest {};

TEST_F(PowerActivationTest, AnActivationWhileSuspendingIsIgnoredAndOneAfterResumeIsNot) {
    EnableTabs({L"Home"});
    StartShell();
    WaitForLoader();
    ASSERT_TRUE(PowerMonitor().Init());
    // SendMessage returns once the window procedure has run, so its trace is in the log by then.
    auto ignored = [&] {
        const std::string& seen = log_.Seen();
        int n = 0;
        for (size_t at = seen.find("IGNORE_BY_POWER"); at != std::string::npos;
             at = seen.find("IGNORE_BY_POWER", at + 1))
            ++n;
        return n;
    };

    ASSERT_EQ(hs::power::BroadcastTransition(POWER_STATE_SUSPEND, L"suspend"), 1);
    ASSERT_TRUE(log_.Wait("DeviceSusspending(200000)"));
    SendMessageW(window_, WM_ACTIVATE, WA_CLICKACTIVE, 0);
    EXPECT_EQ(ignored(), 0) << "only WA_ACTIVE is held back";
    SendMessageW(window_, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_NE(log_.Seen().find("QorHome WM_ACTIVE IGNORE_BY_POWER(1)!"), std::string::npos);
    EXPECT_EQ(ignored(), 1);

    ASSERT_EQ(hs::power::BroadcastTransition(POWER_STATE_ON, L"on"), 1);
    ASSERT_TRUE(log_.Wait("DeviceWakeUp(10000)"));
    SendMessageW(window_, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(ignored(), 1);
    PowerMonitor().DeInit();
    EXPECT_EQ(0, CloseGuarded());
}

}  // namespace
