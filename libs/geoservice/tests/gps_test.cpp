// The GPS side against a scripted GPS in this process: the use count, the signal-strength level,
// the listener places, and every listener getting every valid position.
#include <gtest/gtest.h>

#include <vector>

#include "QorGeoService.h"
#include "fake_gps_driver.h"
#include "recording_listener.h"
#include "handset/host/registry.h"

namespace {

constexpr DWORD kValid = GPS_VALID_UTC_TIME | GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE;
constexpr wchar_t kServiceKey[] = L"SOFTWARE\\Qor\\QorGeoservice";

// A failed ASSERT_EQ leaves this helper alone; the calling test carries on.
void SetDword(const wchar_t* name, DWORD value) {
    ASSERT_EQ(hs::registry::SetStoredValue(HKEY_LOCAL_MACHINE, kServiceKey, name, REG_DWORD,
                                           std::string_view(reinterpret_cast<const char*>(&value), 4)),
              ERROR_SUCCESS);
}

// Gives -1 for a value that is absent or not four bytes long, which no expected level equals.
int Stored(const wchar_t* name) {
    DWORD type = 0;
    std::string data;
    if (hs::registry::QueryStoredValue(HKEY_LOCAL_MACHINE, kServiceKey, name, &type, &data) !=
            ERROR_SUCCESS ||
        data.size() != 4)
        return -1;
    DWORD value = 0;
    std::memcpy(&value, data.data(), 4);
    return int(value);
}

using Listener = RecordingListener;

class GeoGps : public ::testing::Test {
protected:
    // The period and a valid position are in place before a test makes its first gfnGPS_Init. A
    // test that needs silence clears dwValidFields itself.
    void SetUp() override {
        ASSERT_TRUE(gps.ok());
        SetDword(L"GPSStrenthUpdateDuration", 1000);
        gps->position.dwValidFields = kValid;
        gps->position.dblLatitude = 52.5;
        gps->position.dblLongitude = 13.4;
    }
    // The device's handles the library holds open.
    int Open() { return gps->opens - gps->closes; }

    // Built anew for each test, so the open, close, read and deletion counters start from a reset
    // record.
    InProcessGpsHost gps;
};

TEST_F(GeoGps, TheDeviceStaysOpenWhileAnyUserCountsAndAFailedOpenCountsToo) {
    ASSERT_EQ(gfnGPS_Init(FALSE), S_OK);
    // The exported function and the service object share one use count: two users, yet one open
    // handle.
    ASSERT_EQ(fnGetQorGeoService()->fnGPS_Init(), S_OK);
    EXPECT_EQ(Open(), 1);
    EXPECT_EQ(gps->deletions, 0) << "no reference data deleted without tracking";
    gfnGPS_DeInit();
    EXPECT_EQ(Open(), 1) << "one user left";
    fnGetQorGeoService()->fnGPS_Deinit();
    EXPECT_EQ(Open(), 0);

    struct Case {
        DWORD serviceState;
        bool multiplexer;
    };
    // Each row spoils one condition for opening: service off, service still starting, or no
    // multiplexer. The call fails and leaves no handle, but the user is counted all the same.
    for (const Case& c : {Case{SERVICE_STATE_OFF, true}, Case{SERVICE_STATE_STARTING_UP, true},
                          Case{SERVICE_STATE_ON, false}}) {
        gps->serviceState = c.serviceState;
        gps->multiplexer = c.multiplexer;
        EXPECT_EQ(gfnGPS_Init(TRUE), E_FAIL) << c.serviceState << " " << c.multiplexer;
        EXPECT_EQ(Open(), 0);
    }
    gps->serviceState = SERVICE_STATE_ON;
    gps->multiplexer = true;
    ASSERT_EQ(gfnGPS_Init(TRUE), S_OK);
    EXPECT_EQ(gps->deletions, 1) << "tracking deletes the reference data first";
    EXPECT_EQ(gps->deleteInput[0], 4u);
    EXPECT_EQ(gps->deleteInput[1], 0u);
    // Three failed opens and one good one make a count of 4. Three releases bring it to 1, so the
    // device is still open, and the fourth closes it.
    for (int i = 0; i < 3; ++i) gfnGPS_DeInit();
    EXPECT_EQ(Open(), 1) << "the three failed opens still count";
    gfnGPS_DeInit();
    EXPECT_EQ(Open(), 0);
}

TEST_F(GeoGps, EachTrackedReadPublishesTheSignalStrengthBySatellitesAboveFourDegrees) {
    ASSERT_EQ(gfnGPS_Init(TRUE), S_OK);
    struct Case {
        DWORD valid;
        std::vector<DWORD> elevations;
        HRESULT read;
        int level;
    };
    // Without a valid position the level follows the satellites whose elevation is above 4: {10,
    // 3, 50} has two, so 2; {1, 4, 2} has none but satellites are in view, so 1; an empty sky
    // gives 0, and five high ones give 4. A valid position gives 5 even with {1, 1}.
    const Case cases[] = {
        {kValid, {}, S_OK, 5},     {0x3, {10, 3, 50}, S_FALSE, 2}, {0x3, {5, 6, 7, 8, 9}, S_FALSE, 4},
        {0x3, {}, S_FALSE, 0},     {0x3, {1, 4, 2}, S_FALSE, 1},   {0x3, {5, 5, 5}, S_FALSE, 3},
        {kValid, {1, 1}, S_OK, 5},
    };
    for (const Case& c : cases) {
        gps->position.dwValidFields = c.valid;
        // Elevations of earlier rows stay in the array beyond this count. The empty row after the
        // one with five satellites expects 0, so entries past the count must not be looked at.
        gps->position.dwSatellitesInView = DWORD(c.elevations.size());
        for (size_t i = 0; i < c.elevations.size(); ++i)
            gps->position.rgdwSatellitesInViewElevation[i] = c.elevations[i];
        GPS_POSITION out{};
        // A latitude the scripted position does not have, to show whether the output was written.
        out.dblLatitude = -1;
        EXPECT_EQ(gfnGetGPSLongLat(&out), c.read);
        EXPECT_EQ(out.dblLatitude, c.read == S_OK ? 52.5 : -1.0) << "an invalid read leaves the output";
        EXPECT_EQ(Stored(L"GPSSignalStrength"), c.level) << c.elevations.size() << " satellites";
    }
    EXPECT_EQ(gfnGetGPSLongLat(nullptr), E_INVALIDARG);
    gfnGPS_DeInit();
}

TEST_F(GeoGps, FiveListenerPlacesTheSameListenerOnceAndNoneWithoutAListener) {
    ASSERT_EQ(gfnGPS_Init(FALSE), S_OK);
    gps->position.dwValidFields = 0;  // no calls while the places fill
    Listener listeners[6];
    for (int i = 0; i < 5; ++i) ASSERT_EQ(gfnRegisterGPS_Listener(&listeners[i], TRUE), S_OK) << i;
    // Succeeds although all five places are taken, because a listener already registered needs no
    // second one.
    EXPECT_EQ(gfnRegisterGPS_Listener(&listeners[0], FALSE), S_OK) << "already there";
    EXPECT_EQ(gfnRegisterGPS_Listener(&listeners[5], TRUE), E_GPS_LISTENERNOTENOUGH);
    EXPECT_EQ(fnGetQorGeoService()->fnRegisterGPS_Listener(&listeners[5], CQorGeoService::UPDATE_EVERY),
              E_GPS_LISTENERNOTENOUGH);
    EXPECT_EQ(gfnRegisterGPS_Listener(nullptr, TRUE), E_INVALIDARG);
    EXPECT_EQ(gfnUnRegisterGPS_Listener(nullptr), E_INVALIDARG);
    EXPECT_EQ(fnGetQorGeoService()->fnUnregisterGPS_Listener(nullptr), E_INVALIDARG);
    EXPECT_EQ(gfnUnRegisterGPS_Listener(&listeners[5]), S_OK) << "not registered";
    ASSERT_EQ(gfnUnRegisterGPS_Listener(&listeners[2]), S_OK);
    EXPECT_EQ(gfnRegisterGPS_Listener(&listeners[5], TRUE), S_OK) << "a place came free";
    gfnGPS_DeInit();
    EXPECT_EQ(Open(), 1) << "listeners keep the device open";
    // Includes listeners[2], which was removed above; removing an absent listener succeeds, so the
    // loop needs no exception.
    for (Listener& listener : listeners) gfnUnRegisterGPS_Listener(&listener);
    // With the listeners gone, this pair takes the use count up and back to zero, after which
    // nothing holds the device and the handle must be closed.
    gfnGPS_Init(FALSE);
    gfnGPS_DeInit();
    EXPECT_EQ(Open(), 0);
}

TEST_F(GeoGps, EveryListenerGetsEveryValidPositionAndAOnceListenerOne) {
    ASSERT_EQ(gfnGPS_Init(TRUE), S_OK);
    // Positions stay invalid until all three listeners are registered. Otherwise the first could
    // receive reads that the second missed, and the comparison of their first three would fail.
    gps->position.dwValidFields = 0;
    gps->countUp = true;
    Listener a, b, once;
    ASSERT_EQ(gfnRegisterGPS_Listener(&a, TRUE), S_OK);
    ASSERT_EQ(fnGetQorGeoService()->fnRegisterGPS_Listener(&b, CQorGeoService::UPDATE_EVERY), S_OK);
    ASSERT_EQ(fnGetQorGeoService()->fnRegisterGPS_Listener(&once, CQorGeoService::UPDATE_ONCE), S_OK);
    gps->position.dwValidFields = kValid;
    ASSERT_TRUE(a.WaitFor(3));
    ASSERT_TRUE(b.WaitFor(3));
    ASSERT_TRUE(once.WaitFor(1));
    const std::vector<double> seenA = a.Latitudes(), seenB = b.Latitudes();
    // Just the first three are compared: the two lists are copied at different moments, so one may
    // already hold more.
    EXPECT_EQ(std::vector<double>(seenA.begin(), seenA.begin() + 3),
              std::vector<double>(seenB.begin(), seenB.begin() + 3));
    EXPECT_LT(seenA[0], seenA[1]) << "each call a newer read";
    EXPECT_LT(seenA[1], seenA[2]);
    // Checks the count and the value together: one call, with the same position the other
    // listeners got first.
    EXPECT_EQ(once.Latitudes(), std::vector<double>{seenA[0]});
    // The once listener's place is free again.
    Listener later;
    EXPECT_EQ(gfnRegisterGPS_Listener(&later, TRUE), S_OK);
    for (Listener* listener : {&a, &b, &later}) EXPECT_EQ(gfnUnRegisterGPS_Listener(listener), S_OK);
    // Taken after the removals and compared again after the device is closed, so a late call would
    // show as a difference.
    const size_t calls = a.Latitudes().size();
    gfnGPS_DeInit();
    EXPECT_EQ(Open(), 0);
    EXPECT_EQ(a.Latitudes().size(), calls) << "no call after the removal returned";
}

TEST_F(GeoGps, UnloadingTheLibraryEndsItsThreadsAndClosesTheDevice) {
    HMODULE library = LoadLibraryW(L"QorGeoService.dll");
    ASSERT_NE(library, nullptr);
    // Looked up by name in the module just loaded, so the use count and threads under test belong
    // to that copy and not to the functions called directly below.
    auto init = reinterpret_cast<HRESULT (*)(BOOL)>(GetProcAddressW(library, L"gfnGPS_Init"));
    auto add = reinterpret_cast<HRESULT (*)(GPS_ListenerInterface*, BOOL)>(
        GetProcAddressW(library, L"gfnRegisterGPS_Listener"));
    ASSERT_TRUE(init && add);
    ASSERT_EQ(init(TRUE), S_OK);
    Listener listener;
    ASSERT_EQ(add(&listener, TRUE), S_OK);
    ASSERT_TRUE(listener.WaitFor(1));
    // Neither the listener is removed nor the device released beforehand, so the unloading itself
    // has to end the threads and close the handle.
    ASSERT_TRUE(FreeLibrary(library));
    EXPECT_EQ(Open(), 0);
    const int reads = gps->reads;
    const size_t calls = listener.Latitudes().size();
    // Were the update thread still there, its next read would come within the period.
    Listener probe;
    ASSERT_EQ(gfnGPS_Init(TRUE), S_OK);
    ASSERT_EQ(gfnRegisterGPS_Listener(&probe, TRUE), S_OK);
    // Two calls need two reads, so at least one update period passes in which a leftover thread
    // could still call the first listener.
    ASSERT_TRUE(probe.WaitFor(2));
    gfnUnRegisterGPS_Listener(&probe);
    gfnGPS_DeInit();
    EXPECT_EQ(listener.Latitudes().size(), calls) << "the unloaded library's listener thread ended";
    EXPECT_GE(gps->reads, reads + 2);
}

}  // namespace
