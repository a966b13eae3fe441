// The power monitor: the state follows the platform's transitions, one monitor at a time, the log
// file only when "PWRLOG" is 1, and DeInit ends the thread and lets activations through again.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>

#include "base/reg_helper.h"
#include "frame/power_monitor.h"
#include "handset/host/power.h"
#include "handset/host/root.h"
#include "handset/power.h"

namespace {

std::string LogFile() {
    std::ifstream in(hs::RootPath("fs/P2DPWMgr.log"));
    std::stringstream text;
    text << in.rdbuf();
    return in ? text.str() : "<none>";
}

TEST(PowerMonitor, TheStateFollowsSuspendAndResume) {
    CPowerMonitorMgr monitor;
    // Auto-reset, so a successful wait uses up the signal and the next step has to wait for its
    // own change.
    HANDLE changed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    monitor.SetChangeEvent(changed);
    EXPECT_EQ(monitor.GetPowerState(), CPowerMonitorMgr::kAwake);
    ASSERT_TRUE(monitor.Init());
    EXPECT_FALSE(monitor.Init());
    struct Step {
        DWORD flags;
        int state;
    } steps[] = {{POWER_STATE_SUSPEND, 1}, {POWER_STATE_ON, 2},  {POWER_STATE_UNATTENDED, 1},
                 {POWER_STATE_IDLE, 2},    {POWER_STATE_OFF, 1}, {POWER_STATE_BACKLIGHTON, 2}};
    // The expected states alternate 1, 2, 1, 2, so a state left over from the step before cannot
    // pass. The broadcast answers 1 while the monitor runs and 0 once DeInit has ended it.
    for (const Step& step : steps) {
        ASSERT_EQ(hs::power::BroadcastTransition(step.flags, L"state"), 1);
        ASSERT_EQ(WaitForSingleObject(changed, 5000), DWORD(WAIT_OBJECT_0));
        EXPECT_EQ(monitor.GetPowerState(), step.state) << std::hex << step.flags;
    }
    EXPECT_TRUE(monitor.DeInit());
    EXPECT_EQ(monitor.GetPowerState(), 0);
    EXPECT_FALSE(monitor.DeInit());
    EXPECT_EQ(hs::power::BroadcastTransition(POWER_STATE_SUSPEND, L"suspend"), 0);
    // Init after DeInit starts a new monitor.
    ASSERT_TRUE(monitor.Init());
    EXPECT_EQ(hs::power::BroadcastTransition(POWER_STATE_SUSPEND, L"suspend"), 1);
    // SetChangeEvent was called once, before the first Init; the event still has to work for the
    // monitor started after DeInit.
    ASSERT_EQ(WaitForSingleObject(changed, 5000), DWORD(WAIT_OBJECT_0));
    EXPECT_EQ(monitor.GetPowerState(), 1);
    EXPECT_TRUE(monitor.DeInit());
    CloseHandle(changed);
    EXPECT_EQ(LogFile(), "<none>");
}

TEST(PowerMonitor, WithPwrlogEveryLineGoesToANewLogFileWithItsTime) {
    {
        // The inner scope closes the stream, so the old line is on disk before the monitor starts.
        std::ofstream old(hs::RootPath("fs/P2DPWMgr.log"));
        old << "an older run\n";
    }
    CRegHelper reg;
    ASSERT_TRUE(reg.Open(HKEY_LOCAL_MACHINE, L"\\SOFTWARE\\Qor\\Pelara2D"));
    ASSERT_TRUE(reg.SetDWORD(L"PWRLOG", 1));
    {
        CPowerMonitorMgr monitor;
        ASSERT_TRUE(monitor.Init());
        monitor.Log(L"QorHome %s %d%%", L"line", 7);
        EXPECT_TRUE(monitor.DeInit());
    }
    std::string text = LogFile();
    EXPECT_EQ(text.find("an older run"), std::string::npos);
    EXPECT_NE(text.find("]\tQorHome line 7%\r\n"), std::string::npos) << text;
    // rfind with position 0 can match only at the very start, so this checks that the file begins
    // with "P2D[".
    EXPECT_EQ(text.rfind("P2D[", 0), 0u) << text;
    EXPECT_NE(text.find("CPowerMonitorMgr::DeInit-("), std::string::npos);
}

}  // namespace
