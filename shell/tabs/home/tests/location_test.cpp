// The place of the phone: the geo service proxy over the geo library and a scripted geo service (and
// without the service), the device-location cache with its English summary, and when the automatic
// time zone starts Meridel.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "base/reg_helper.h"
#include "geo_answers.h"
#include "handset/host/root.h"
#include "tabs/home/location.h"

namespace {

// The tests read the cache straight from this key, so a changed path in the writer has to be
// changed here too.
constexpr wchar_t kLocationKey[] = L"\\SOFTWARE\\Qor\\Pelara2D\\Home\\LOCATION";

TEST(GeoServiceProxy, APositionAndItsNamesComeBackInTheShellsForms) {
    GeoAnswers geo;
    ASSERT_TRUE(geo.ok());
    geo.Position(13.405, 52.52);
    // The flag picks the language of the scripted answer: false serves the query with a null
    // language (Deutschland), true the one for "en-us" (Germany).
    geo.Names(false, L"Deutschland", L"DE", L"Berlin", L"Mitte");
    geo.Names(true, L"Germany", L"DE", L"Berlin", L"");
    // Names are wanted while roaming too.
    GeoAnswers::SetDword(L"System\\State\\Phone", L"Status", 0x200);
    {
        // The proxy lives in a scope of its own, so that its destructor has run before the
        // releases are counted below.
        CSimpGeoServiceProxy proxy;
        EXPECT_FALSE(proxy.GetNetworkLongLat(nullptr, nullptr, nullptr)) << "not initialised";
        ASSERT_TRUE(proxy.Init());
        EXPECT_FALSE(proxy.Init()) << "once per proxy";
        // Both start at 1, which neither expected coordinate equals, so the checks show that the
        // call really wrote them.
        double longitude = 1, latitude = 1;
        bool keepTrying = true;
        ASSERT_TRUE(proxy.GetNetworkLongLat(&longitude, &latitude, &keepTrying));
        EXPECT_EQ(longitude, 13.405);
        EXPECT_EQ(latitude, 52.52);

        // local holds just 4 characters on purpose: "Mitte" has five, so three of them and the
        // terminator fit and "Mit" comes back.
        wchar_t admin[16], local[4], code[8], name[64];
        ASSERT_TRUE(proxy.GetLocalName(nullptr, longitude, latitude, admin, 16, local, 4, code, 8, name, 64));
        EXPECT_STREQ(admin, L"Berlin");
        EXPECT_STREQ(local, L"Mit") << "cut to its buffer with the terminator";
        EXPECT_STREQ(code, L"DE");
        EXPECT_STREQ(name, L"Deutschland");
        ASSERT_TRUE(
            proxy.GetLocalName(L"en-us", longitude, latitude, admin, 16, local, 4, code, 8, name, 64));
        EXPECT_STREQ(name, L"Germany");
        EXPECT_STREQ(local, L"") << "an empty name arrives empty";
        EXPECT_FALSE(proxy.GetLocalName(nullptr, 0, 0, admin, 0, local, 4, code, 8, name, 64));
        geo.NamesResult(E_FAIL);
        // A marker goes into the buffer first, to show that a failed lookup leaves the caller's
        // text as it was.
        wcscpy(admin, L"kept");
        EXPECT_FALSE(proxy.GetLocalName(nullptr, 0, 0, admin, 16, local, 4, code, 8, name, 64));
        EXPECT_STREQ(admin, L"kept");
    }
    // Exactly one: the refused second Init must not lead to a second release.
    EXPECT_EQ(geo.Sent(GEOSRVC_DEINIT), 1) << "the destructor releases the service";
}

TEST(GeoServiceProxy, NoPositionAtZeroAndRefusedTermsStopTheTrying) {
    GeoAnswers geo;
    ASSERT_TRUE(geo.ok());
    CSimpGeoServiceProxy proxy;
    ASSERT_TRUE(proxy.Init());
    double longitude = 0, latitude = 0;
    bool keepTrying = true;
    EXPECT_FALSE(proxy.GetNetworkLongLat(&longitude, &latitude, &keepTrying)) << "0, 0 is no position";
    // The longitude is 5 here, so the refusal comes from E_FAIL and not from the rule about 0, 0.
    geo.Position(5, 0, E_FAIL);
    EXPECT_FALSE(proxy.GetNetworkLongLat(&longitude, &latitude, &keepTrying));
    EXPECT_TRUE(keepTrying) << "another failure leaves the flag";
    geo.Position(5, 0, CSimpGeoServiceProxy::kTermsNotAccepted);
    EXPECT_FALSE(proxy.GetNetworkLongLat(&longitude, &latitude, &keepTrying));
    EXPECT_FALSE(keepTrying);
    // CheckTOS goes by the registry value and not by the last answer: it is still true right after
    // the service refused, and turns false once "tos accepted" is 0.
    EXPECT_TRUE(proxy.CheckTOS());
    GeoAnswers::SetDword(L"SOFTWARE\\Google\\cll", L"tos accepted", 0);
    EXPECT_FALSE(proxy.CheckTOS());
}

// Without the geo service the library loads, but no position or name comes.
TEST(GeoServiceProxy, WithoutTheServiceEveryQueryIsFalse) {
    // No GeoAnswers object is made, so nothing scripted answers. Its static setter still writes
    // the consent values, without which a false result could be blamed on the terms.
    GeoAnswers::SetDword(L"SOFTWARE\\Google\\cll", L"tos accepted", 1);
    GeoAnswers::SetDword(L"SOFTWARE\\Google\\cll\\permission list\\services.exe", L"services.exe", 1);
    CSimpGeoServiceProxy proxy;
    ASSERT_TRUE(proxy.Init());
    double longitude = 0, latitude = 0;
    bool keepTrying = true;
    wchar_t text[8];
    EXPECT_FALSE(proxy.GetNetworkLongLat(&longitude, &latitude, &keepTrying));
    EXPECT_TRUE(keepTrying);
    EXPECT_FALSE(proxy.GetLocalName(nullptr, 1, 1, text, 8, text, 8, text, 8, text, 8));
    EXPECT_TRUE(proxy.CheckTOS());
}

std::wstring Text(const wchar_t* name) {
    wchar_t text[300] = {};
    CRegHelper reg;
    if (!reg.Open(HKEY_LOCAL_MACHINE, kLocationKey) || !reg.QueryString(name, text, 299)) return L"<none>";
    return text;
}

// Turns a fixed field of 16-bit units into a wide string, unit by unit, so the comparison does not
// depend on the width of wchar_t. It stops at the first zero or after n units, so a field without
// a terminator is not overrun.
std::wstring Field(const uint16_t* field, size_t n) {
    std::wstring text;
    for (size_t i = 0; i < n && field[i] != 0; ++i) text += wchar_t(field[i]);
    return text;
}

TEST(LocationCache, SaveLocRegWritesTheCacheAndTheEnglishRecordWithTheTimeLast) {
    // 70 characters are more than the 64 units of the record's field, so the same name shows both
    // the whole text in the cache and the cut one in the record.
    std::wstring longName(70, L'N');
    ASSERT_TRUE(CLocationRegSetting::SaveLocReg(121.5, 25.04, L"Taipeh", L"Xinyi", L"TW", L"Taiwan",
                                                L"Taipei", L"Xinyi District", L"TW", longName.c_str()));
    EXPECT_EQ(Text(L"LocalName"), L"Xinyi");
    EXPECT_EQ(Text(L"CountryNameEng"), longName) << "stored whole in the cache";
    CRegHelper reg;
    ASSERT_TRUE(reg.Open(HKEY_LOCAL_MACHINE, kLocationKey));
    BYTE* data = nullptr;
    // QueryBinary hands over an array that the caller must release with delete[]; the bytes are
    // copied out first.
    ASSERT_TRUE(reg.QueryBinary(L"Longitude", &data));
    double longitude = 0;
    std::memcpy(&longitude, data, 8);
    delete[] data;
    EXPECT_EQ(longitude, 121.5);
    ASSERT_TRUE(reg.QueryBinary(L"CurTime", &data));
    SYSTEMTIME cached;
    std::memcpy(&cached, data, sizeof cached);
    delete[] data;

    CRegHelper user;
    ASSERT_TRUE(user.OpenCurrentUser(L"\\Software\\Qor\\Pelara"));
    DWORD type = 0, size = 0;
    // The first query passes no buffer and asks for the size alone. The second writes straight
    // into the record, so the size is asserted before it runs.
    ASSERT_EQ(RegQueryValueExW(user.GetKey(), L"Weather.CurLocInfoEng", nullptr, &type, nullptr, &size),
              ERROR_SUCCESS);
    ASSERT_EQ(size, 416u);
    CurLocInfoEng record;
    ASSERT_EQ(RegQueryValueExW(user.GetKey(), L"Weather.CurLocInfoEng", nullptr, &type,
                               reinterpret_cast<BYTE*>(&record), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::memcmp(&record.time, &cached, sizeof cached), 0) << "one time for both";
    EXPECT_EQ(Field(record.countryCode, 8), L"TW");
    EXPECT_EQ(Field(record.countryName, 64), std::wstring(63, L'N')) << "cut to 63 and the terminator";
    EXPECT_EQ(record.countryName[63], 0);
    EXPECT_EQ(Field(record.localName, 64), L"Xinyi District");

    // A null text makes the whole call fail, while empty texts, and even the position 0, 0, are
    // accepted.
    EXPECT_FALSE(CLocationRegSetting::SaveLocReg(0, 0, L"", nullptr, L"", L"", L"", L"", L"", L""));
    ASSERT_TRUE(CLocationRegSetting::SaveLocReg(0, 0, L"", L"", L"", L"", L"", L"", L"", L""));
    EXPECT_EQ(Text(L"LocalName"), L"") << "an empty text is an empty string";
}

// Meridel's log, once it recorded a start.
std::string MeridelStarts() {
    // The log is read whole each time and grows with every start, so the expected texts below
    // repeat the earlier lines. A file that does not exist yet gives an empty string.
    std::ifstream in(hs::RootPath("standins/Meridel.log"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A failed ASSERT leaves this helper and not the test that called it; the test runs on with the
// failure recorded.
void SetDword(const wchar_t* key, const wchar_t* name, DWORD value) {
    CRegHelper reg;
    ASSERT_TRUE(reg.Open(HKEY_LOCAL_MACHINE, key));
    ASSERT_TRUE(reg.SetDWORD(name, value));
}

TEST(AutoTimeZone, MeridelStartsOnlyForANewPlaceWithNetworkTimeOn) {
    // An auto-reset event: each successful wait uses up one signal, so every started() stands for
    // a start of its own. It is created before the first start, so no signal is missed.
    HANDLE recorded = CreateEventW(nullptr, FALSE, FALSE, L"StandIn.Meridel.Recorded");
    // Each cache write at its own minute of the handset's clock.
    WORD minute = 0;
    // Moves the clock on before each write: the first save is stamped 10:00, the second 10:01, the
    // third 10:02. The manager can thus tell a rewritten cache from an untouched one.
    auto save = [&](const wchar_t* place) {
        SYSTEMTIME at = {2026, 3, 0, 1, 10, minute++, 0, 0};
        ASSERT_TRUE(SetLocalTime(&at));
        ASSERT_TRUE(CLocationRegSetting::SaveLocReg(1, 1, L"", place, L"", L"", L"", place, L"", L""));
    };
    auto started = [&] { return WaitForSingleObject(recorded, 10000) == WAIT_OBJECT_0; };
    CAutoTimeZoneMgr zone;
    EXPECT_FALSE(zone.CallAutoTimeZoneIfNecessary()) << "NITZEnable missing";
    SetDword(L"\\Drivers\\BuiltIn\\RIL", L"NITZEnable", 0);
    save(L"Mitte");
    EXPECT_FALSE(zone.CallAutoTimeZoneIfNecessary()) << "NITZEnable 0";
    EXPECT_EQ(MeridelStarts(), "");

    // The place saved while the switch was 0 still counts as new: a refused call does not mark it
    // as handled.
    SetDword(L"\\Drivers\\BuiltIn\\RIL", L"NITZEnable", 1);
    EXPECT_TRUE(zone.CallAutoTimeZoneIfNecessary());
    ASSERT_TRUE(started());
    EXPECT_EQ(MeridelStarts(), "start\t--curloc\n");
    // The cache was not written again: the place is downloaded.
    EXPECT_TRUE(zone.CallAutoTimeZoneIfNecessary());
    ASSERT_TRUE(started());
    EXPECT_EQ(MeridelStarts(), "start\t--curloc\nstart\t--curloc --download\n");
    // A new time, the same place: nothing.
    save(L"Mitte");
    EXPECT_FALSE(zone.CallAutoTimeZoneIfNecessary());
    // New time and new place together: this starts the plain --curloc again, without --download.
    save(L"Pankow");
    EXPECT_TRUE(zone.CallAutoTimeZoneIfNecessary());
    ASSERT_TRUE(started());
    EXPECT_EQ(MeridelStarts(), "start\t--curloc\nstart\t--curloc --download\nstart\t--curloc\n");
    CloseHandle(recorded);
}

TEST(AutoTimeZone, TheHomeCacheCityCountsAsHandled) {
    CRegHelper reg;
    ASSERT_TRUE(reg.Open(HKEY_LOCAL_MACHINE, L"\\SOFTWARE\\Qor\\Pelara2D\\Home"));
    // The home cache names the same city that the location cache gets below. With NITZEnable at 1,
    // the refused start can then come from the matching place and not from the switch.
    ASSERT_TRUE(reg.SetString(L"LocalCity", L"Mitte"));
    SetDword(L"\\Drivers\\BuiltIn\\RIL", L"NITZEnable", 1);
    ASSERT_TRUE(CLocationRegSetting::SaveLocReg(1, 1, L"", L"Mitte", L"", L"", L"", L"Mitte", L"", L""));
    CAutoTimeZoneMgr zone;
    EXPECT_TRUE(zone.LoadLocalCity());
    EXPECT_FALSE(zone.CallAutoTimeZoneIfNecessary());
    EXPECT_FALSE(zone.CallMeridel(nullptr));
}

}  // namespace
