// `handset data`: the verb turns the phone's data links on and off, and the state values under
// HKLM\System\State and the connection manager of every process follow.
#include <gtest/gtest.h>
#include <windows.h>

#include <thread>

#include "tool_runner.h"

namespace {

using tool_runner::Result;
using tool_runner::RunTool;

// Runs the `data` verb in a process of its own through RunTool, then checks the outcome from this
// process in three ways: the tool's listing, the registry values and a connection manager call.
// StateValue gives 0xDEADBEEF when a key does not open, a value cannot be read or its type is not
// REG_DWORD, so a missing state fails a comparison with 0 instead of passing as "off". Shown reads
// the listing and checks the exit code on the way. The tests change links through the tool alone
// and never write the registry themselves.
DWORD StateValue(const wchar_t* key, const wchar_t* name) {
    DWORD value = 0xDEADBEEF, size = sizeof value, type = 0;
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, 0, &h) != ERROR_SUCCESS) return 0xDEADBEEF;
    LONG rc = RegQueryValueExW(h, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(h);
    return rc == ERROR_SUCCESS && type == REG_DWORD ? value : 0xDEADBEEF;
}

DWORD CellularConnected() {
    return StateValue(L"System\\State\\Phone", L"Cellular System Connected");
}
DWORD NetworkCount() {
    return StateValue(L"System\\State\\Connections\\Network", L"Count");
}
DWORD WiFi() {
    return StateValue(L"System\\State\\Hardware", L"WiFi");
}
DWORD DesktopCount() {
    return StateValue(L"System\\State\\Connections\\Desktop", L"Count");
}

std::string Shown() {
    Result r = RunTool({"data"});
    EXPECT_EQ(r.exit, 0) << r.err;
    return r.out;
}

TEST(DataVerb, TurnsLinksOnAndOffAndTheStateValuesFollow) {
    EXPECT_EQ(Shown(), "cellular off\nwifi off\ndesktop off\nproxy none\n");

    // The rows run in order on one handset, and each holds the state left by the rows before it as
    // well. In this table the network count goes with Wi-Fi and not with cellular: after "wifi
    // off" cellular is still 1 while the count is back to 0.
    struct Step {
        const char* kind;
        const char* state;
        DWORD cellular, network, wifi, desktop;
    } steps[] = {
        {"wifi", "on", 0, 1, 0x10, 0}, {"cellular", "on", 1, 1, 0x10, 0}, {"desktop", "on", 1, 1, 0x10, 1},
        {"wifi", "off", 1, 0, 0, 1},   {"cellular", "off", 0, 0, 0, 1},   {"desktop", "off", 0, 0, 0, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.kind) + " " + step.state);
        Result r = RunTool({"data", step.kind, step.state});
        // A failed step ends the test, because the rows after it expect its link to have changed.
        ASSERT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(CellularConnected(), step.cellular);
        EXPECT_EQ(NetworkCount(), step.network);
        EXPECT_EQ(WiFi(), step.wifi);
        EXPECT_EQ(DesktopCount(), step.desktop);
    }

    ASSERT_EQ(RunTool({"data", "cellular", "on"}).exit, 0);
    ASSERT_EQ(RunTool({"data", "proxy", "10.0.0.172:80"}).exit, 0);
    EXPECT_EQ(Shown(), "cellular on\nwifi off\ndesktop off\nproxy 10.0.0.172:80\n");
    ASSERT_EQ(RunTool({"data", "proxy", "none"}).exit, 0);
    EXPECT_EQ(Shown(), "cellular on\nwifi off\ndesktop off\nproxy none\n");
}

TEST(DataVerb, BadUseExitsWithTwoAndChangesNothing) {
    ASSERT_EQ(RunTool({"data", "wifi", "on"}).exit, 0);
    ASSERT_EQ(RunTool({"data", "proxy", "proxy.example:8080"}).exit, 0);
    // Wi-Fi and a proxy are set first so that a refused form that still took effect would show:
    // "wifi off now", carried out in part, would change the wifi line.
    const std::string before = Shown();
    const std::vector<std::vector<std::string>> bad = {
        {"data", "wifi"},
        {"data", "wifi", "maybe"},
        {"data", "WiFi", "off"},
        {"data", "modem", "on"},
        {"data", "wifi", "off", "now"},
        {"data", "proxy"},
        {"data", "proxy", ""},
        {"data", "proxy", std::string(256, 'p')},
        {"data", "proxy", "two\nlines"},
    };
    for (const auto& args : bad) {
        Result r = RunTool(args);
        std::string joined;
        for (auto& a : args) joined += a + " ";
        EXPECT_EQ(r.exit, 2) << joined;
        EXPECT_NE(r.err.find("usage"), std::string::npos) << joined << ": " << r.err;
        EXPECT_EQ(r.out, "") << joined;
    }
    EXPECT_EQ(Shown(), before);
    EXPECT_EQ(NetworkCount(), 1u);
}

TEST(DataVerb, AWaitingConnectionInAnotherProcessConnectsWhenTheLinkComesUp) {
    CONNMGR_CONNECTIONINFO info{};
    info.cbSize = sizeof info;
    info.dwParams = CONNMGR_PARAM_GUIDDESTNET;
    info.guidDestNet = IID_DestNetWAP;
    HANDLE connection = nullptr;
    DWORD status = 0;
    HRESULT hr = E_UNEXPECTED;
    // The call may wait up to 60000 ms, so it needs its own thread while this one runs the tool.
    // Nothing makes the tool wait for the call to begin: the link may come up before or during it,
    // and both orders must end connected. The lambda writes hr, status and connection by
    // reference, so they may be read only after the join.
    std::thread waiter([&] { hr = ConnMgrEstablishConnectionSync(&info, &connection, 60000, &status); });
    Result r = RunTool({"data", "cellular", "on"});
    waiter.join();
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(status, DWORD(CONNMGR_STATUS_CONNECTED));
    EXPECT_EQ(ConnMgrReleaseConnection(connection, 1), S_OK);
}

}  // namespace
