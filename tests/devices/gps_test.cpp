// The phone's GPS on a booted handset, read through the GPSAPI from another process while the
// handset tool orders the receiver.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>

#include "handset/devices.h"
#include "handset/gpsapi.h"
#include "handset/location_kit.h"
#include "handset/host/gps.h"
#include "handset/host/registry.h"
#include "handset/host/root.h"
#include "handset/host/text.h"
#include "nmea.h"
#include "tool_runner.h"
#include "windows.h"

namespace {

using tool_runner::RunTool;

// A report counts as a place only when time, latitude and longitude are all valid, so readers
// compare the masked bits with the whole of this value rather than with zero.
constexpr DWORD kPlace = GPS_VALID_UTC_TIME | GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE;

// Each test calls Boot itself instead of leaving it to SetUp, because some must write registry
// settings before the handset starts. After Boot, the test process holds an open GPS device and
// the event that announces its new positions, while orders to the receiver go through the tool.
class GpsOnBootedHandset : public ::testing::Test {
protected:
    void SetUp() override {
        // HKLM\Init is read at startup, so these values have to go before Boot. The results are
        // ignored, which lets a value that does not exist pass.
        RunTool({"reg", "delete", "HKLM\\Init", "Launch50"});
        RunTool({"reg", "delete", "HKLM\\Init", "Depend50"});
    }
    void Boot() {
        const tool_runner::Result boot = RunTool({"boot"});
        ASSERT_EQ(boot.exit, 0) << boot.err;
        // The event resets itself: a successful wait uses up one signal, so WaitFor reads again
        // only after a further announcement.
        newData_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        device_ = GPSOpenDevice(newData_, nullptr, nullptr, 0);
        ASSERT_NE(device_, nullptr) << GetLastError();
    }
    void TearDown() override {
        // Boot can stop at a failed assertion before either handle is set, hence the null checks.
        // The device goes before the event it was given to signal.
        if (device_) GPSCloseDevice(device_);
        if (newData_) CloseHandle(newData_);
        RunTool({"stop"});
    }
    static void Order(const std::vector<std::string>& args) {
        const tool_runner::Result r = RunTool(args);
        ASSERT_EQ(r.exit, 0) << r.err;
    }
    // Reads at each new-location event until a position satisfies `wanted`; false after 15 s.
    bool WaitFor(const std::function<bool(const GPS_POSITION&)>& wanted, GPS_POSITION* out = nullptr) {
        const DWORD start = GetTickCount();
        for (;;) {
            // The position is read before the first wait, so one that already satisfies the
            // predicate is found even if its signal was used up by an earlier call.
            GPS_POSITION p{.dwVersion = GPS_VERSION_1, .dwSize = sizeof(GPS_POSITION)};
            if (GPSGetPosition(device_, &p, 2000, 0) == ERROR_SUCCESS && wanted(p)) {
                if (out) *out = p;
                return true;
            }
            // Unsigned subtraction gives the right elapsed time even when the tick count wraps
            // past zero between the two readings.
            const DWORD spent = GetTickCount() - start;
            // The wait gets only what is left of the limit: after 4000 ms spent, 11000 ms. Testing
            // for 15000 first keeps the subtraction from wrapping into a huge timeout.
            if (spent >= 15000 || WaitForSingleObject(newData_, 15000 - spent) != WAIT_OBJECT_0) return false;
        }
    }
    static bool At(const GPS_POSITION& p, double latitude, double longitude) {
        // Coordinates mean nothing without their valid bits, so those are tested first. The
        // tolerance of 1e-6 degrees is about 0.1 m of latitude.
        return (p.dwValidFields & kPlace) == kPlace && std::fabs(p.dblLatitude - latitude) < 1e-6 &&
               std::fabs(p.dblLongitude - longitude) < 1e-6;
    }

    HANDLE newData_ = nullptr;
    HANDLE device_ = nullptr;
};

TEST_F(GpsOnBootedHandset, AFixThenNoFixWithTheSatellitesAtTheirElevations) {
    Boot();
    GPS_DEVICE state{.dwVersion = GPS_VERSION_1, .dwSize = sizeof(GPS_DEVICE)};
    ASSERT_EQ(GPSGetDeviceState(&state), ERROR_SUCCESS);
    EXPECT_EQ(state.dwServiceState, SERVICE_STATE_ON);
    EXPECT_EQ(hs::FromUtf16(state.szGPSMultiplexPrefix), L"GPD0:");

    Order({"gps", "fix", "-33.8688", "151.2093", "58"});
    GPS_POSITION p;
    ASSERT_TRUE(WaitFor([](const GPS_POSITION& p) { return At(p, -33.8688, 151.2093); }, &p));
    EXPECT_TRUE(p.dwValidFields & GPS_VALID_ALTITUDE_WRT_SEA_LEVEL);
    EXPECT_FLOAT_EQ(p.flAltitudeWRTSeaLevel, 58);
    EXPECT_EQ(p.FixType, GPS_FIX_3D);
    // The satellites are waited for separately, since the report that first shows the place need
    // not show all eight yet.
    ASSERT_TRUE(WaitFor([](const GPS_POSITION& p) { return p.dwSatellitesInView == 8; }, &p));
    EXPECT_EQ(p.dwSatelliteCount, 8u);

    // gpsd may count the last fix's satellites as used for one more report.
    Order({"gps", "nofix", "10,3,50"});
    // All four conditions must hold in one and the same report, and a report that still counts
    // used satellites just leads to another wait instead of a failure.
    ASSERT_TRUE(WaitFor(
        [](const GPS_POSITION& p) {
            return !(p.dwValidFields & GPS_VALID_LATITUDE) && p.dwSatellitesInView == 3 &&
                   (p.dwValidFields & GPS_VALID_SATELLITES_IN_VIEW_ELEVATION) && p.dwSatelliteCount == 0;
        },
        &p));
    EXPECT_EQ(std::vector<DWORD>(p.rgdwSatellitesInViewElevation, p.rgdwSatellitesInViewElevation + 3),
              (std::vector<DWORD>{10, 3, 50}));

    // No satellite in view is no sky report: the last one ages out.
    Order({"gps", "nofix"});
    EXPECT_TRUE(WaitFor([](const GPS_POSITION& p) {
        // A position with no valid fields also has zero satellites in view; requiring the time
        // makes sure a real report is being judged.
        return (p.dwValidFields & GPS_VALID_UTC_TIME) && p.dwSatellitesInView == 0;
    }));
    const tool_runner::Result shown = RunTool({"gps"});
    EXPECT_NE(shown.out.find("fix\tnone\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("feed\tnofix \t"), std::string::npos) << shown.out;
}

TEST_F(GpsOnBootedHandset, WithTheServiceOffTheGpsDoesNotOpenAndOpenDevicesGetAnError) {
    Boot();
    HANDLE changed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // This second device listens for state changes only, apart from the fixture's device, which
    // listens for positions.
    HANDLE watching = GPSOpenDevice(nullptr, changed, nullptr, 0);
    ASSERT_NE(watching, nullptr);
    Order({"gps", "service", "off"});
    EXPECT_EQ(WaitForSingleObject(changed, 10000), WAIT_OBJECT_0);
    GPS_DEVICE state{.dwVersion = GPS_VERSION_1, .dwSize = sizeof(GPS_DEVICE)};
    ASSERT_EQ(GPSGetDeviceState(&state), ERROR_SUCCESS);
    EXPECT_EQ(state.dwServiceState, SERVICE_STATE_OFF);
    EXPECT_EQ(GPSOpenDevice(nullptr, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_READY));
    GPS_POSITION p{.dwVersion = GPS_VERSION_1, .dwSize = sizeof(GPS_POSITION)};
    // The device opened in Boot is still open here; turning the service off makes its reads fail
    // too, not just new opens.
    EXPECT_EQ(GPSGetPosition(device_, &p, 5000, 0), DWORD(ERROR_NOT_READY));

    Order({"gps", "service", "on"});
    HANDLE again = GPSOpenDevice(nullptr, nullptr, nullptr, 0);
    EXPECT_NE(again, nullptr);
    if (again) GPSCloseDevice(again);
    GPSCloseDevice(watching);
    CloseHandle(changed);
}

TEST_F(GpsOnBootedHandset, AReplayArrivesInTheOrderOfItsLog) {
    Boot();
    // Three epochs a second apart, each a step further north.
    const char* lines[] = {
        "GPGGA,101500.00,4807.00000,N,01131.00000,E,1,08,0.9,520.0,M,0.0,M,,",
        "GPRMC,101500.00,A,4807.00000,N,01131.00000,E,3.0,0.0,020626,,,A",
        "GPGGA,101501.00,4807.10000,N,01131.00000,E,1,08,0.9,520.0,M,0.0,M,,",
        "GPRMC,101501.00,A,4807.10000,N,01131.00000,E,3.0,0.0,020626,,,A",
        "GPGGA,101502.00,4807.20000,N,01131.00000,E,1,08,0.9,520.0,M,0.0,M,,",
        "GPRMC,101502.00,A,4807.20000,N,01131.00000,E,3.0,0.0,020626,,,A",
    };
    const std::string file = hs::RootPath("walk.nmea");
    {
        // The inner block closes the stream, so the whole log is on disk before the tool is told
        // to replay it.
        std::ofstream out(file);
        for (const char* body : lines) out << hs::gps::Sentence(body);
    }
    Order({"gps", "replay", file});
    std::vector<double> seen;
    ASSERT_TRUE(WaitFor([&](const GPS_POSITION& p) {
        // The predicate doubles as a collector. The same position can be read more than once, so a
        // latitude equal to the last one is skipped; a missed epoch would leave fewer than three
        // and run into the time limit.
        if ((p.dwValidFields & kPlace) == kPlace && (seen.empty() || seen.back() != p.dblLatitude))
            seen.push_back(p.dblLatitude);
        return seen.size() == 3;
    }));
    // NMEA writes latitude as degrees followed by minutes: 4807.10000 is 48 degrees and 7.1
    // minutes, or about 48.118333 degrees.
    const double minute = 1.0 / 60;
    EXPECT_NEAR(seen[0], 48 + 7.0 * minute, 1e-7);
    EXPECT_NEAR(seen[1], 48 + 7.1 * minute, 1e-7);
    EXPECT_NEAR(seen[2], 48 + 7.2 * minute, 1e-7);
    const tool_runner::Result shown = RunTool({"gps"});
    EXPECT_NE(shown.out.find("feed\treplay once " + file), std::string::npos) << shown.out;
}

TEST_F(GpsOnBootedHandset, WithoutGpsdThePhoneBootsAndTheGpsVerbsSayWhy) {
    const std::string none = "/nonexistent/gpsd";
    // The setting must be stored before Boot for the handset to start with it.
    ASSERT_EQ(RunTool({"reg", "set", "HKLM\\Software\\Handset\\Gps", "Daemon", "sz", none}).exit, 0);
    Boot();
    const tool_runner::Result fix = RunTool({"gps", "fix", "1", "2"});
    EXPECT_EQ(fix.exit, 1);
    EXPECT_NE(fix.err.find("no GPS: the Daemon setting names " + none), std::string::npos) << fix.err;
    const tool_runner::Result shown = RunTool({"gps"});
    EXPECT_EQ(shown.exit, 0);
    EXPECT_NE(shown.out.find("device off\tgpsd none: the Daemon setting"), std::string::npos) << shown.out;
    GPS_POSITION p{.dwVersion = GPS_VERSION_1, .dwSize = sizeof(GPS_POSITION)};
    // Having no receiver is not an error to the reader: the call succeeds and only the empty valid
    // fields tell that there is no position.
    EXPECT_EQ(GPSGetPosition(device_, &p, 5000, 0), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(p.dwValidFields, 0u);
}

void SetDword(const std::wstring& key, const std::wstring& name, DWORD value) {
    ASSERT_EQ(hs::registry::SetStoredValue(HKEY_LOCAL_MACHINE, key, name, REG_DWORD,
                                           std::string_view(reinterpret_cast<const char*>(&value), 4)),
              ERROR_SUCCESS);
}

// The location kit's gps provider as the geo service asks it.
CllLocation AskKit() {
    CllLocation reply{};
    HANDLE kit = CreateFileW(L"CLL0:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(kit, INVALID_HANDLE_VALUE);
    CllRequest request{.version = CLL_VERSION, .size = sizeof(CllRequest)};
    const std::u16string app = u"services.exe";
    // The copy leaves out the terminator; the rest of appName is already zero because the
    // initializer names only the other two fields.
    std::copy(app.begin(), app.end(), request.appName);
    DWORD bytes = 0;
    // The function returns a value, so the fatal ASSERT macros cannot be used here and a failure
    // lets it run on to close the handle.
    EXPECT_TRUE(
        DeviceIoControl(kit, CLL_CODE_GPS, &request, sizeof request, &reply, sizeof reply, &bytes, nullptr));
    CloseHandle(kit);
    return reply;
}

TEST_F(GpsOnBootedHandset, TheLocationKitsGpsProviderFollowsTheFix) {
    SetDword(L"SOFTWARE\\Google\\cll", L"tos accepted", 1);
    SetDword(L"SOFTWARE\\Google\\cll\\permission list\\services.exe", L"services.exe", 1);
    Boot();
    Order({"gps", "fix", "25.033", "121.5654", "10"});
    // Waiting until the GPSAPI shows the fix keeps the kit from being asked before the order has
    // taken effect.
    ASSERT_TRUE(WaitFor([](const GPS_POSITION& p) { return At(p, 25.033, 121.5654); }));
    CllLocation reply = AskKit();
    EXPECT_EQ(reply.status, CLL_STATUS_OK);
    EXPECT_EQ(reply.providerIndex, 0u);
    EXPECT_FLOAT_EQ(reply.latitude, 25.033f);
    EXPECT_FLOAT_EQ(reply.longitude, 121.5654f);
    EXPECT_EQ(reply.gpsCount, 8);

    Order({"gps", "nofix", "10,3,50"});
    ASSERT_TRUE(WaitFor([](const GPS_POSITION& p) { return !(p.dwValidFields & GPS_VALID_LATITUDE); }));
    EXPECT_EQ(AskKit().status, CLL_STATUS_UNAVAILABLE);
    Order({"gps", "service", "off"});
    reply = AskKit();
    EXPECT_EQ(reply.status, CLL_STATUS_OFF);
    EXPECT_EQ(reply.hasLatitude, 0);
}

TEST_F(GpsOnBootedHandset, BadOrdersAreRefusedAndChangeNothing) {
    Boot();
    // Exit code 2 answers arguments that are malformed or out of range, such as latitude 91,
    // longitude -181 or elevation 95; 1 answers a well-formed replay order whose file cannot be
    // replayed.
    struct Case {
        std::vector<std::string> args;
        int exit;
    } cases[] = {
        {{"gps", "fix", "91", "0"}, 2},
        {{"gps", "fix", "0", "-181"}, 2},
        {{"gps", "fix", "0"}, 2},
        {{"gps", "fix", "0", "0", "x"}, 2},
        {{"gps", "nofix", "10,,3"}, 2},
        {{"gps", "nofix", "95"}, 2},
        {{"gps", "replay", "/nonexistent"}, 1},
        {{"gps", "replay", hs::RootPath("handset.ini")}, 1},
        {{"gps", "service", "maybe"}, 2},
        {{"gps", "replay", "a", "--twice"}, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(RunTool(c.args).exit, c.exit) << c.args[1] << " " << c.args.back();
    // Checked once after all the cases: a single refused order that had been stored would make
    // this differ from the default.
    EXPECT_EQ(hs::gps::ReadFeedOrder(), hs::gps::FeedOrder{});
}

}  // namespace
