// The geo library's GPS side on a booted handset while the handset tool orders the receiver:
// listeners under a fix (through geoprobe, as a program calls them), the signal-strength level
// while tracking, a GPS whose service is off, and a replay in order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "QorGeoService.h"
#include "recording_listener.h"
#include "handset/host/registry.h"
#include "handset/host/root.h"
#include "handset/testing/child_process.h"
#include "nmea.h"
#include "tool_runner.h"
#include "windows.h"

namespace {

using tool_runner::RunTool;

constexpr wchar_t kServiceKey[] = L"SOFTWARE\\Qor\\QorGeoservice";

// The assertion returns from this helper only, so after a failed order the test still runs on.
void Order(const std::vector<std::string>& args) {
    const tool_runner::Result r = RunTool(args);
    ASSERT_EQ(r.exit, 0) << r.err;
}

// Gives -1 for a missing value or one that is not four bytes long, which matches none of the
// levels waited for.
int StoredLevel() {
    DWORD type = 0;
    std::string data;
    if (hs::registry::QueryStoredValue(HKEY_LOCAL_MACHINE, kServiceKey, L"GPSSignalStrength", &type, &data) !=
            ERROR_SUCCESS ||
        data.size() != 4)
        return -1;
    DWORD value = 0;
    std::memcpy(&value, data.data(), 4);
    return int(value);
}

// Waits on the key's change notifications until the level is `wanted`; false after 20 s.
bool WaitForLevel(int wanted) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kServiceKey, 0, 0, &key) != ERROR_SUCCESS) return false;
    HANDLE changed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // One deadline covers all passes, so unrelated changes to the key cannot stretch the wait.
    const DWORD deadline = GetTickCount() + 20000;
    bool seen = false;
    for (;;) {
        // A registration reports one change, so each pass makes a new one. It must come before the
        // read: a change between the two then signals the event, while in the other order it would
        // be missed until the timeout.
        RegNotifyChangeKeyValue(key, FALSE, REG_NOTIFY_CHANGE_LAST_SET, changed, TRUE);
        if (StoredLevel() == wanted) {
            seen = true;
            break;
        }
        const DWORD now = GetTickCount();
        // The comparison comes first because the subtraction is unsigned and would wrap to a very
        // long wait once the deadline had passed.
        if (now >= deadline || WaitForSingleObject(changed, deadline - now) != WAIT_OBJECT_0) break;
    }
    CloseHandle(changed);
    RegCloseKey(key);
    return seen;
}

// The library is loaded into the test process itself, while the host it talks to runs apart.
class GeoGpsOnBootedHandset : public ::testing::Test {
protected:
    void SetUp() override {
        RunTool({"reg", "delete", "HKLM\\Init", "Launch50"});
        RunTool({"reg", "delete", "HKLM\\Init", "Depend50"});
        // Stored before the boot and before the library is loaded, so whichever side reads it at
        // its start finds it.
        const DWORD period = 1000;
        ASSERT_EQ(hs::registry::SetStoredValue(HKEY_LOCAL_MACHINE, kServiceKey, L"GPSStrenthUpdateDuration",
                                               REG_DWORD,
                                               std::string_view(reinterpret_cast<const char*>(&period), 4)),
                  ERROR_SUCCESS);
        const tool_runner::Result boot = RunTool({"boot"});
        ASSERT_EQ(boot.exit, 0) << boot.err;
        geo_ = LoadLibraryW(L"QorGeoService.dll");
        ASSERT_NE(geo_, nullptr);
    }
    void TearDown() override {
        // Null when SetUp ended before the load. The library goes while the host is still up.
        if (geo_) FreeLibrary(geo_);
        RunTool({"stop"});
    }
    template <typename Fn>
    Fn Export(const wchar_t* name) {
        // The cast checks nothing: Fn must match the export's real signature.
        return reinterpret_cast<Fn>(GetProcAddressW(geo_, name));
    }

    HMODULE geo_ = nullptr;
};

TEST_F(GeoGpsOnBootedHandset, UnderAFixTwoListenersGetEveryReadAndAOnceListenerOne) {
    // The fix is ordered before the probe starts, so its first read can already carry it.
    Order({"gps", "fix", "52.52", "13.405"});
    hs::testing::ChildProcess probe(
        GEOPROBE, {"gps", "3"}, hs::testing::ChildOptions{.out = hs::testing::ChildOptions::Stream::kPipe});
    // Reading to the end before waiting keeps the child from blocking on a full pipe.
    const std::string out = probe.ReadAll();
    EXPECT_EQ(probe.Wait(), 0);
    EXPECT_EQ(out,
              "gps 0x00000000 A=3 B=3 once=1 same=1 52.52000,13.40500;52.52000,13.40500;52.52000,13.40500\n");
}

// Goes from satellites without a fix, to a fix, to a receiver whose service is off, all in one
// boot.
TEST_F(GeoGpsOnBootedHandset, TrackingPublishesTheLevelOfTheSatellitesAndAFix) {
    auto init = Export<HRESULT (*)(BOOL)>(L"gfnGPS_Init");
    auto deinit = Export<HRESULT (*)()>(L"gfnGPS_DeInit");
    auto add = Export<HRESULT (*)(GPS_ListenerInterface*, BOOL)>(L"gfnRegisterGPS_Listener");
    auto remove = Export<HRESULT (*)(GPS_ListenerInterface*)>(L"gfnUnRegisterGPS_Listener");
    // Of the elevations 10, 3 and 50 only two are above 4 degrees, hence level 2 below.
    Order({"gps", "nofix", "10,3,50"});
    ASSERT_EQ(init(TRUE), S_OK);
    // The listener lives on this stack and must be unregistered before it goes. The checks up to
    // the removal are therefore EXPECTs, which let the test reach it.
    RecordingListener listener;
    ASSERT_EQ(add(&listener, TRUE), S_OK);
    EXPECT_TRUE(WaitForLevel(2)) << "two satellites above 4 degrees; level " << StoredLevel();
    Order({"gps", "fix", "48.137", "11.575"});
    EXPECT_TRUE(WaitForLevel(5)) << "a fix; level " << StoredLevel();
    EXPECT_TRUE(listener.WaitFor(1));
    EXPECT_EQ(remove(&listener), S_OK);
    deinit();

    Order({"gps", "service", "off"});
    // With the service off, init itself reports the failure.
    EXPECT_EQ(init(FALSE), E_FAIL);
    deinit();
}

TEST_F(GeoGpsOnBootedHandset, AReplayReachesAListenerInTheOrderOfItsLog) {
    // Bodies without the dollar sign and checksum that frame an NMEA sentence. Each GGA and RMC
    // pair shares a time and a position. Latitudes are degrees and minutes run together:
    // 4807.10000 is 48 degrees 7.1 minutes, or about 48.118333.
    const char* lines[] = {
        "GPGGA,101500.00,4807.00000,N,01131.00000,E,1,08,0.9,520.0,M,0.0,M,,",
        "GPRMC,101500.00,A,4807.00000,N,01131.00000,E,3.0,0.0,020626,,,A",
        "GPGGA,101502.00,4807.10000,N,01131.00000,E,1,08,0.9,520.0,M,0.0,M,,",
        "GPRMC,101502.00,A,4807.10000,N,01131.00000,E,3.0,0.0,020626,,,A",
        "GPGGA,101504.00,4807.20000,N,01131.00000,E,1,08,0.9,520.0,M,0.0,M,,",
        "GPRMC,101504.00,A,4807.20000,N,01131.00000,E,3.0,0.0,020626,,,A",
    };
    const std::string file = hs::RootPath("walk.nmea");
    {
        // The inner scope closes the file, so all of it is on disk before the replay opens it.
        std::ofstream out(file);
        for (const char* body : lines) out << hs::gps::Sentence(body);
    }
    auto init = Export<HRESULT (*)(BOOL)>(L"gfnGPS_Init");
    auto add = Export<HRESULT (*)(GPS_ListenerInterface*, BOOL)>(L"gfnRegisterGPS_Listener");
    auto remove = Export<HRESULT (*)(GPS_ListenerInterface*)>(L"gfnUnRegisterGPS_Listener");
    ASSERT_EQ(init(TRUE), S_OK);
    RecordingListener listener;
    // Registered before the replay starts, so that the first epoch is not missed.
    ASSERT_EQ(add(&listener, TRUE), S_OK);
    Order({"gps", "replay", file});
    // 7.2 minutes are 0.12 degrees, so the last latitude is 48.12.
    const double minute = 1.0 / 60, last = 48 + 7.2 * minute;
    ASSERT_TRUE(listener.WaitUntil([&](const std::vector<GPS_POSITION>& seen) {
        // Epochs lie 0.1 minute apart, about 0.00167 degrees, so this tolerance cannot take one
        // for another.
        return !seen.empty() && std::fabs(seen.back().dblLatitude - last) < 1e-7;
    }));
    remove(&listener);
    // Each epoch two seconds apart is read at least once, and none comes back after a later one.
    std::vector<double> distinct;
    // Repeated reads of one epoch fold into one entry, and reads without a position in the log's
    // range are dropped. A step back would add an entry: 7.0, 7.1, 7.0, 7.2 gives four, and the
    // size check fails.
    for (double latitude : listener.Latitudes())
        if (latitude > 40 && (distinct.empty() || distinct.back() != latitude)) distinct.push_back(latitude);
    ASSERT_EQ(distinct.size(), 3u) << testing::PrintToString(listener.Latitudes());
    EXPECT_NEAR(distinct[0], 48 + 7.0 * minute, 1e-7);
    // The third needs no check of its own: the wait above has already seen 7.2, so it must be the
    // one left.
    EXPECT_NEAR(distinct[1], 48 + 7.1 * minute, 1e-7);
}

}  // namespace
