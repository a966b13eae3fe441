// What a GPSAPI caller gets of the receiver's last reports, by the age it asks for; and the GPS
// driver's record of a request to delete its reference data.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "devices_fixture.h"
#include "gps_device.h"
#include "gps_intermediate.h"
#include "handset/gps_driver.h"

namespace {

using hs::devices::BuildPosition;
using hs::devices::GpsReading;

// A complete 3D fix whose position and sky reports share one tick; tests then change single
// fields. NAN stands for a value the receiver did not give.
GpsReading Fix3d(uint64_t tick) {
    GpsReading r;
    r.fixTick = r.skyTick = tick;
    r.mode = 3;
    r.status = 2;
    r.utcSeconds = 1798357205;  // 2026-12-27 07:40:05
    r.milliseconds = 250;
    r.latitude = 52.52;
    r.longitude = 13.405;
    r.altitudeMsl = 34;
    r.altitudeEllipsoid = 73;
    r.speedMetresPerSecond = 10;
    r.heading = 90;
    r.magneticVariation = NAN;
    r.hdop = 0.9;
    r.pdop = NAN;
    // Fourteen satellites are two more than the position's arrays hold. Elevation is five times
    // the number and azimuth twenty times, so an entry can be traced to its satellite; the first
    // four are in use.
    for (int prn = 1; prn <= 14; ++prn) r.satellites.push_back({prn, prn * 5.0, prn * 20.0, 30, prn <= 4});
    r.satellitesUsed = 4;
    return r;
}

TEST(GpsPosition, AFreshFixFillsItsFieldsAndTheFirstTwelveSatellites) {
    const GPS_POSITION p = BuildPosition(Fix3d(1000), 1000, 5000);
    EXPECT_EQ(p.dwVersion, GPS_VERSION_1);
    // Pins the binary size of the structure that callers receive.
    EXPECT_EQ(p.dwSize, 344u);
    // Magnetic variation and position dilution are not in this set, because the reading holds NAN
    // for them.
    const DWORD expected = GPS_VALID_UTC_TIME | GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE | GPS_VALID_SPEED |
                           GPS_VALID_HEADING | GPS_VALID_ALTITUDE_WRT_SEA_LEVEL |
                           GPS_VALID_ALTITUDE_WRT_ELLIPSOID | GPS_VALID_HORIZONTAL_DILUTION_OF_PRECISION |
                           GPS_VALID_SATELLITE_COUNT | GPS_VALID_SATELLITES_USED_PRNS |
                           GPS_VALID_SATELLITES_IN_VIEW | GPS_VALID_SATELLITES_IN_VIEW_PRNS |
                           GPS_VALID_SATELLITES_IN_VIEW_ELEVATION | GPS_VALID_SATELLITES_IN_VIEW_AZIMUTH |
                           GPS_VALID_SATELLITES_IN_VIEW_SIGNAL_TO_NOISE_RATIO;
    EXPECT_EQ(p.dwValidFields, expected);
    EXPECT_EQ(p.stUTCTime.wYear, 2026);
    EXPECT_EQ(p.stUTCTime.wHour, 7);
    EXPECT_EQ(p.stUTCTime.wMilliseconds, 250);
    // 10 m/s times 3600 / 1852 is 19.43844.
    EXPECT_NEAR(p.flSpeed, 19.43844, 1e-4);  // knots
    EXPECT_EQ(p.FixType, GPS_FIX_3D);
    EXPECT_EQ(p.FixQuality, GPS_FIX_QUALITY_DGPS);
    // The count covers all fourteen, although the arrays stop at the twelfth, whose elevation is
    // 12 * 5 = 60.
    EXPECT_EQ(p.dwSatellitesInView, 14u);
    EXPECT_EQ(p.rgdwSatellitesInViewPRNs[11], 12u);
    EXPECT_EQ(p.rgdwSatellitesInViewElevation[11], 60u);
    EXPECT_EQ(p.dwSatelliteCount, 4u);
    EXPECT_EQ(p.rgdwSatellitesUsedPRNs[3], 4u);
    // Four satellites are in use, so the fifth slot stays zero.
    EXPECT_EQ(p.rgdwSatellitesUsedPRNs[4], 0u);
}

TEST(GpsPosition, OnlyWhatIsNoOlderThanTheMaximumAgeIsValid) {
    constexpr DWORD kPlace = GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE;
    GpsReading r = Fix3d(10'000);
    // The sky report is 2000 ticks older than the fix, so one can expire while the other is still
    // valid.
    r.skyTick = 8'000;
    // The limit is inclusive: at 12'000 with a maximum of 2000 the fix is exactly 2000 old and
    // valid, while the sky, 4000 old, is not. One tick later the fix expires too. At 9'999 the fix
    // lies in the future and is not valid, but the sky is 1999 old and is.
    struct Case {
        uint64_t now;
        DWORD maximumAge;
        bool place, sky;
    } cases[] = {
        {10'000, 0, true, false},   {12'000, 2000, true, false}, {12'001, 2000, false, false},
        {12'000, 4000, true, true}, {12'000, 5000, true, true},  {9'999, 5000, false, true},
    };
    for (const Case& c : cases) {
        const GPS_POSITION p = BuildPosition(r, c.now, c.maximumAge);
        EXPECT_EQ((p.dwValidFields & kPlace) == kPlace, c.place) << c.now << " " << c.maximumAge;
        EXPECT_EQ((p.dwValidFields & GPS_VALID_SATELLITES_IN_VIEW) != 0, c.sky)
            << c.now << " " << c.maximumAge;
        // A field that is not valid must also be zero, so no stale value leaks out beside a
        // cleared flag.
        if (!c.sky) {
            EXPECT_EQ(p.dwSatellitesInView, 0u);
        }
        if (!c.place) {
            EXPECT_EQ(p.dblLatitude, 0);
        }
    }
    EXPECT_EQ(BuildPosition(GpsReading{}, 0, 5000).dwValidFields, 0u);  // nothing heard yet
}

TEST(GpsPosition, WithoutAFixOnlyTheTimeAndTheSkyAreValid) {
    GpsReading r = Fix3d(500);
    // The coordinates stay filled in, so the mode alone has to hold them back.
    r.mode = 1;
    GPS_POSITION p = BuildPosition(r, 500, 5000);
    EXPECT_EQ(p.dwValidFields & (GPS_VALID_LATITUDE | GPS_VALID_SPEED | GPS_VALID_ALTITUDE_WRT_SEA_LEVEL),
              0u);
    EXPECT_TRUE(p.dwValidFields & GPS_VALID_UTC_TIME);
    EXPECT_TRUE(p.dwValidFields & GPS_VALID_SATELLITES_IN_VIEW);
    EXPECT_EQ(p.FixType, GPS_FIX_UNKNOWN);
    // A 2D fix gives a place but no altitude, and zero seconds mean that the time is not known.
    r.mode = 2;
    r.utcSeconds = 0;
    p = BuildPosition(r, 500, 5000);
    EXPECT_TRUE(p.dwValidFields & GPS_VALID_LATITUDE);
    EXPECT_FALSE(p.dwValidFields & (GPS_VALID_UTC_TIME | GPS_VALID_ALTITUDE_WRT_SEA_LEVEL));
    EXPECT_EQ(p.FixType, GPS_FIX_2D);
}

using GpsDriver = devices_test::DevicesTest;

TEST_F(GpsDriver, ARequestToDeleteTheReferenceDataIsRecorded) {
    // The fixture adds only the keyboard and the vibrator, so this test brings its own GPS device.
    devices_->AddBuiltIn(L"GPS0:", std::make_shared<hs::devices::GpsDevice>());
    HANDLE gps = CreateFileW(L"GPS0:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(gps, INVALID_HANDLE_VALUE);
    // Created before the request, so the named event exists when the record is signalled.
    HANDLE recorded = CreateEventW(nullptr, FALSE, FALSE, hs::devices::kGpsReferenceRecordedEvent);
    DWORD request[2] = {4, 0};
    ASSERT_TRUE(DeviceIoControl(gps, IOCTL_GPS_DELETE_REFERENCE_DATA, request, sizeof request, nullptr, 0,
                                nullptr, nullptr));
    ASSERT_EQ(WaitForSingleObject(recorded, 5000), WAIT_OBJECT_0);
    // Without its input the request is refused; the final getline shows that it added no line.
    EXPECT_FALSE(
        DeviceIoControl(gps, IOCTL_GPS_DELETE_REFERENCE_DATA, nullptr, 0, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    std::ifstream in(hs::devices::GpsAnswerLogPath());
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    // Only the start of the line and the two request words at its end are compared; what lies
    // between is left open.
    EXPECT_EQ(line.substr(0, 10), "reference\t");
    EXPECT_EQ(line.substr(line.size() - 4), "\t4\t0");
    EXPECT_FALSE(std::getline(in, line));
    CloseHandle(recorded);
    CloseHandle(gps);
}

}  // namespace
