// The network functions against a scripted geo service in this process: the order of the checks,
// the commands sent, the copy into the caller's buffers and the Taiwan names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "QorGeoService.h"
#include "fake_geo_service.h"
#include "handset/host/registry.h"
#include "handset/host/serving_cell.h"
#include "ril_manager.h"
#include "tos_util.h"

namespace {

void SetDword(const std::wstring& key, const std::wstring& name, DWORD value) {
    ASSERT_EQ(hs::registry::SetStoredValue(HKEY_LOCAL_MACHINE, key, name, REG_DWORD,
                                           std::string_view(reinterpret_cast<const char*>(&value), 4)),
              ERROR_SUCCESS);
}

// Stores both values that gfnCheckGoogleTOS needs for a 1. The fixture writes them before each
// test because the consent test deletes and changes the same ones.
void StoreConsent() {
    SetDword(L"SOFTWARE\\Google\\cll", L"tos accepted", 1);
    SetDword(L"SOFTWARE\\Google\\cll\\permission list\\services.exe", L"services.exe", 1);
}

// The two states differ in the 0x200 bit alone. The value stays as written, so a test that turns
// roaming on has to turn it off again for those that follow.
void SetRoaming(bool roaming) {
    SetDword(L"System\\State\\Phone", L"Status", roaming ? 0x201 : 0x1);
}

// Stops at the first zero or at the end of the array, so a locale that fills the field without a
// terminator is read correctly too.
std::u16string Locale(const GeoSrvcRequest& request) {
    std::u16string text;
    for (char16_t c : request.wszLocale) {
        if (c == 0) break;
        text += c;
    }
    return text;
}

class GeoNetwork : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(geo.ok());
        StoreConsent();
    }

    // Command 4's reply with these names, the rest empty.
    void NamesAre(const std::u16string& country, const std::u16string& code,
                  const std::u16string& admin = u"", const std::u16string& locality = u"") {
        FakeGeoAnswer& answer = geo->answers[GEOSRVC_CITY_NAME_EX];
        // All four fields are written on each call, so the empty defaults also wipe names set by
        // an earlier row.
        SetField(answer.text1, country);
        SetField(answer.text2, code);
        SetField(answer.text3, admin);
        SetField(answer.text4, locality);
    }

    // A new host for each test clears the fake's record, so seenCount starts at 0 and no scripted
    // answer carries over.
    InProcessGeoHost geo;
};

TEST_F(GeoNetwork, RoamingComesFirstThenTheRange) {
    SetRoaming(true);
    wchar_t text[16];
    int count = 16;
    // Longitude 500 is out of range as well, so getting the roaming error proves which check runs
    // first. The same longitude with TRUE, leave to roam, fails further down with E_INVALIDARG.
    EXPECT_EQ(gfnGetCityNameByLongLatEx(nullptr, FALSE, 500, 0, text, &count, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr),
              QORGEO_E_ROAMING);
    EXPECT_EQ(gfnGetAddressByLongLat(nullptr, FALSE, 500, 0, text, &count), QORGEO_E_ROAMING);
    double longitude = 0, latitude = 0;
    EXPECT_EQ(gfnGetNetworkLongLatEx(FALSE, &longitude, &latitude), QORGEO_E_ROAMING);
    EXPECT_EQ(geo->seenCount, 0) << "nothing reaches the service";
    EXPECT_EQ(gfnGetCityNameByLongLatEx(nullptr, TRUE, 500, 0, text, &count, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr),
              E_INVALIDARG);
    // gfnGetCityNameByLongLat has no roaming rule.
    EXPECT_EQ(gfnGetCityNameByLongLat(13, 52, nullptr, nullptr, nullptr, nullptr), S_OK);

    struct Case {
        double longitude, latitude;
        HRESULT expected;
    };
    // With roaming off, the FALSE calls below get as far as the range check. It is also the state
    // later tests need, since one of them asks for an address with FALSE.
    SetRoaming(false);
    // The limits themselves are outside the range: 180 and -180, 90 and -90 are refused, while
    // 179.999 and -179.999 with 89.999 pass. All three functions must agree on each row, and null
    // buffers are no error.
    for (const Case& c :
         {Case{180.0, 0, E_INVALIDARG}, Case{-180.0, 0, E_INVALIDARG}, Case{0, 90.0, E_INVALIDARG},
          Case{0, -90.0, E_INVALIDARG}, Case{179.999, 0, S_OK}, Case{-179.999, 89.999, S_OK}}) {
        EXPECT_EQ(gfnGetCityNameByLongLat(c.longitude, c.latitude, nullptr, nullptr, nullptr, nullptr),
                  c.expected)
            << c.longitude << "," << c.latitude;
        EXPECT_EQ(gfnGetCityNameByLongLatEx(nullptr, FALSE, c.longitude, c.latitude, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
                  c.expected);
        EXPECT_EQ(gfnGetAddressByLongLat(nullptr, FALSE, c.longitude, c.latitude, nullptr, nullptr),
                  c.expected);
    }
}

TEST_F(GeoNetwork, EachQueryIsCommandOneThenItsOwnWithTheLocaleCutToTen) {
    // Fifteen letters, of which the request may carry ten.
    gfnGetCityNameByLongLatEx(L"abcdefghijklmno", TRUE, 13.405, 52.52, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr);
    double longitude = 0, latitude = 0;
    gfnGetNetworkLongLat(&longitude, &latitude);
    gfnGetAddressByLongLat(nullptr, TRUE, 1.5, 2.5, nullptr, nullptr);
    // Three queries of two requests each: 0 and 1 belong to the city, 2 and 3 to the position, 4
    // and 5 to the address.
    ASSERT_EQ(geo->seenCount, 6);
    const GeoSrvcRequest* seen = geo->seen;
    EXPECT_EQ(seen[0].command, 1u);
    EXPECT_EQ(Locale(seen[0]), u"abcdefghij");
    EXPECT_EQ(seen[1].command, 4u);
    EXPECT_EQ(Locale(seen[1]), u"abcdefghij") << "the locale stays in the record";
    EXPECT_EQ(seen[1].longitude, 13.405);
    EXPECT_EQ(seen[1].latitude, 52.52);
    EXPECT_EQ(seen[2].command, 1u);
    EXPECT_EQ(seen[3].command, 2u);
    // The position query sends no coordinates; the 13.405 of the city query before it must not be
    // left in the request.
    EXPECT_EQ(seen[3].longitude, 0.0);
    EXPECT_EQ(seen[4].command, 1u);
    EXPECT_EQ(Locale(seen[4]), u"") << "no locale: the device language";
    EXPECT_EQ(seen[5].command, 5u);
    EXPECT_EQ(seen[5].latitude, 2.5);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(seen[i].cbSize, 48u);
}

TEST_F(GeoNetwork, TheNetworkPositionIsCopiedOnlyFromAWholeSuccessfulReply) {
    EXPECT_EQ(gfnGetNetworkLongLat(nullptr, nullptr), E_INVALIDARG);
    // A reference into the fake's record, so every later change to it applies to the next call.
    FakeGeoAnswer& answer = geo->answers[GEOSRVC_NETWORK_POSITION];
    answer.longitude = 13.4;
    answer.latitude = 52.52;
    double longitude = 1, latitude = 1;
    ASSERT_EQ(gfnGetNetworkLongLat(&longitude, &latitude), S_OK);
    EXPECT_EQ(longitude, 13.4);
    EXPECT_EQ(latitude, 52.52);
    EXPECT_EQ(fnGetQorGeoService()->fnGetNetworkLongLat(&longitude, &latitude), S_OK);

    struct Case {
        int32_t result;
        DWORD actual;
        HRESULT expected;
    };
    // A whole reply is 848 bytes. At 847 the service's S_OK is still returned, but the outputs
    // stay as they were, so a caller cannot tell from the result alone that a position was copied.
    // The other two rows return the service's error code unchanged, with a full reply and with an
    // empty one.
    for (const Case& c : {Case{int32_t(0x88000002u), 848, HRESULT(0x88000002u)}, Case{0, 847, S_OK},
                          Case{int32_t(0x88000003u), 0, HRESULT(0x88000003u)}}) {
        answer.result = c.result;
        answer.actual = c.actual;
        answer.longitude = 99;
        // Reset for each row to a value that differs from the scripted 99, so any copy would show.
        longitude = latitude = 1;
        EXPECT_EQ(gfnGetNetworkLongLat(&longitude, &latitude), c.expected);
        EXPECT_EQ(longitude, 1.0) << "untouched after result " << c.result << " length " << c.actual;
    }
}

TEST_F(GeoNetwork, ATextIsCopiedOnlyWholeWithItsTerminator) {
    FakeGeoAnswer& answer = geo->answers[GEOSRVC_CITY_NAME];
    SetField(answer.text1, u"Berlin");
    SetField(answer.text2, u"Kreuzberg");  // 9 characters
    struct Case {
        int capacity;
        const wchar_t* text;
        int count;
    };
    // The count goes in as a capacity with room for the terminator and comes out as a length
    // without it. "Kreuzberg" has 9 characters and needs 10. With 9 the buffer and the count are
    // left alone; the zero row confirms this, since its count stays 0 and does not become 9.
    for (const Case& c : {Case{10, L"Kreuzberg", 9}, Case{9, L"kept", 9}, Case{0, L"kept", 0}}) {
        wchar_t admin[16] = L"kept", locality[16] = L"kept";
        int adminCount = 16, localityCount = c.capacity;
        ASSERT_EQ(gfnGetCityNameByLongLat(13, 52, admin, &adminCount, locality, &localityCount), S_OK);
        // Each text is judged by itself: the first is copied in full even when the second does not
        // fit.
        EXPECT_STREQ(admin, L"Berlin");
        EXPECT_EQ(adminCount, 6);
        EXPECT_STREQ(locality, c.text) << "capacity " << c.capacity;
        EXPECT_EQ(localityCount, c.count);
    }
    // A buffer not given is skipped; a failed reply copies nothing.
    int count = 16;
    EXPECT_EQ(gfnGetCityNameByLongLat(13, 52, nullptr, &count, nullptr, nullptr), S_OK);
    // Without a buffer the count is not touched either: it stays 16 and does not become the
    // length, 6.
    EXPECT_EQ(count, 16);
    answer.result = int32_t(0x88000001u);
    wchar_t admin[16] = L"kept";
    EXPECT_EQ(fnGetQorGeoService()->fnGetCityNameByLongLat(13, 52, admin, count, nullptr, count),
              HRESULT(0x88000001u));
    EXPECT_STREQ(admin, L"kept");

    SetField(geo->answers[GEOSRVC_ADDRESS].text1, u"Bridge Street 17, Berlin, Germany");
    wchar_t address[64];
    int addressCount = 64;
    ASSERT_EQ(gfnGetAddressByLongLat(L"en", FALSE, 13, 52, address, &addressCount), S_OK);
    EXPECT_STREQ(address, L"Bridge Street 17, Berlin, Germany");
    // The length without the terminator; the capacity of 64 has been overwritten.
    EXPECT_EQ(addressCount, 33);
}

TEST_F(GeoNetwork, AnEmptyCountryInOrNearTaiwanBecomesTaiwanAgainstTheCallersCapacities) {
    struct Case {
        const char16_t* country;
        double longitude, latitude;
        int nameCapacity, codeCapacity;
        const wchar_t* name;
        int nameCount;
        const wchar_t* code;
    };
    // The country and its code are fitted separately. With capacities 6 and 3 the name stays empty
    // but the code is filled in; with 7 and 2 it is the other way round. The row at 119.5, 22.0
    // lies west of the first box and outside the second, so the empty name is kept.
    const Case cases[] = {
        {u"", 121.5, 25.03, 64, 8, L"Taiwan", 6, L"TW"},
        {u"", 119.96, 21.48, 64, 8, L"Taiwan", 6, L"TW"},  // the corners count
        {u"", 122.05, 25.27, 64, 8, L"Taiwan", 6, L"TW"},
        {u"", 119.5, 23.5, 64, 8, L"Taiwan", 6, L"TW"},  // the second box
        {u"", 119.5, 22.0, 64, 8, L"", 0, L""},          // outside both
        {u"", 13.4, 52.52, 64, 8, L"", 0, L""},
        {u"Japan", 121.5, 25.03, 64, 8, L"Japan", 5, L""},  // a name of its own stays
        {u"", 121.5, 25.03, 6, 3, L"", 0, L"TW"},           // "Taiwan" needs 7
        {u"", 121.5, 25.03, 7, 2, L"Taiwan", 6, L""},       // "TW" needs 3
    };
    for (const Case& c : cases) {
        NamesAre(c.country, u"", u"Taipei City", u"Xinyi");
        // The dashes show that an empty answer is really written: rows that expect "" would
        // otherwise find "-".
        wchar_t name[64] = L"-", code[8] = L"-", admin[32], locality[32];
        // Copying the empty country alone would leave a count of 0, yet "Taiwan" is still
        // expected, so its fit has to be measured against the capacity passed in here.
        int nameCount = c.nameCapacity, codeCount = c.codeCapacity, adminCount = 32, localityCount = 32;
        ASSERT_EQ(gfnGetCityNameByLongLatEx(nullptr, TRUE, c.longitude, c.latitude, name, &nameCount, code,
                                            &codeCount, admin, &adminCount, locality, &localityCount),
                  S_OK);
        // Set after the call, so the trace is added to the comparisons below and not to a failure
        // of the ASSERT_EQ above.
        SCOPED_TRACE(testing::Message() << c.longitude << "," << c.latitude << " capacities "
                                        << c.nameCapacity << "/" << c.codeCapacity);
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(nameCount, c.nameCount);
        EXPECT_STREQ(code, c.code);
        // The replacement concerns the country and its code; the other names stay as the service
        // sent them.
        EXPECT_STREQ(locality, L"Xinyi");
    }
}

TEST_F(GeoNetwork, AStoppedServiceCannotBeOpened) {
    gfnNetworkGPS_Init();
    EXPECT_EQ(gfnNetworkGPS_Deinit(), S_OK);
    // The one request is the release, command 6: gfnNetworkGPS_Init sends the service nothing,
    // which is why it can still succeed below once the service has stopped.
    ASSERT_EQ(geo->seenCount, 1);
    EXPECT_EQ(geo->seen[0].command, 6u);
    geo.StopService();
    double longitude = 0, latitude = 0;
    EXPECT_EQ(gfnGetNetworkLongLat(&longitude, &latitude), QORGEO_E_NO_SERVICE);
    EXPECT_EQ(gfnGetCityNameByLongLat(1, 1, nullptr, nullptr, nullptr, nullptr), QORGEO_E_NO_SERVICE);
    EXPECT_EQ(gfnNetworkGPS_Deinit(), QORGEO_E_NO_SERVICE);
    EXPECT_EQ(gfnNetworkGPS_Init(), S_OK) << "whatever the radio does";
    EXPECT_EQ(gfnRegisterNetworkListener(), E_FAIL);
    EXPECT_EQ(gfnUnRegisterNetworkListener(), E_FAIL);
    EXPECT_EQ(fnGetQorGeoService()->fnRegisterNetwork_Listener(), E_FAIL);
}

// Uses no fixture, because the answer comes from the registry and needs no geo service.
TEST(GeoConsent, TheStoredAnswerNeedsTermsAndTheServicesPermission) {
    struct Case {
        int tos, permission;  // -1: no value
        int expected;
    };
    // Both values must be there and not zero. Any other number counts as yes, as 7 with 2 shows,
    // while a missing value counts the same as 0.
    for (const Case& c :
         {Case{-1, -1, 0}, Case{1, -1, 0}, Case{0, 1, 0}, Case{1, 0, 0}, Case{1, 1, 1}, Case{7, 2, 1}}) {
        HKEY cll = nullptr;
        // Creates the key if it is not there yet, so the delete below has a handle to work with.
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Google\\cll", 0, nullptr, 0, 0, nullptr, &cll,
                        nullptr);
        RegDeleteValueW(cll, L"tos accepted");
        RegCloseKey(cll);
        // Clearing both places before each row makes -1 mean absent; otherwise the values of the
        // row before would answer.
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Google\\cll\\permission list\\services.exe");
        if (c.tos >= 0) SetDword(L"SOFTWARE\\Google\\cll", L"tos accepted", DWORD(c.tos));
        if (c.permission >= 0)
            SetDword(L"SOFTWARE\\Google\\cll\\permission list\\services.exe", L"services.exe",
                     DWORD(c.permission));
        EXPECT_EQ(gfnCheckGoogleTOS(), c.expected) << c.tos << " " << c.permission;
    }
}

TEST(GeoConsent, AMissingTermsLibraryCountsAsConsent) {
    qorgeo::TOSUtil missing(L"NoSuchTerms.dll");
    EXPECT_TRUE(missing.HasConsent());
    EXPECT_TRUE(missing.HasConsent()) << "and is not tried again";
}

TEST_F(GeoNetwork, OnlyTheCellAnswerSetsTheCountryAndItsCodeMakesAnEmptyNameTaiwan) {
    // Camped on no cell, the radio's own answer is an error and changes nothing.
    ASSERT_TRUE(hs::phone::SetServingCell(std::nullopt));
    qorgeo::RilManager& radio = qorgeo::RilManager::Instance();
    ASSERT_EQ(gfnNetworkGPS_Init(), S_OK);
    // The identifier of the cell query sent by the initialisation. An answer is matched against
    // it, so it has to be read after gfnNetworkGPS_Init.
    const HRESULT command = radio.CellTowerCommand();
    // The mask names the country code alone, 466, as the field to be used.
    RILCELLTOWERINFO taiwan{sizeof taiwan, RIL_PARAM_CTI_MOBILECOUNTRYCODE, 466, 1, 1000, 10099};
    const DWORD_PTR self = reinterpret_cast<DWORD_PTR>(&radio);
    struct Case {
        DWORD code;
        HRESULT id;
        const void* data;
        DWORD_PTR param;
    };
    // Each row spoils one thing about an otherwise good answer: another command's identifier, an
    // error result, no data, or no object in the parameter. None may set the country code, so it
    // has to be 0 after every row.
    for (const Case& c :
         {Case{RIL_RESULT_OK, command + 1, &taiwan, self}, Case{RIL_RESULT_ERROR, command, &taiwan, self},
          Case{RIL_RESULT_OK, command, nullptr, self}, Case{RIL_RESULT_OK, command, &taiwan, 0}}) {
        qorgeo::RilManager::RILResultCallback(c.code, c.id, c.data, sizeof taiwan, c.param);
        EXPECT_EQ(radio.MobileCountryCode(), 0u) << c.code << " " << c.id - command;
    }
    // The same data with everything matching, which shows that the rows above were turned down for
    // their one difference.
    qorgeo::RilManager::RILResultCallback(RIL_RESULT_OK, command, &taiwan, sizeof taiwan, self);
    EXPECT_EQ(radio.MobileCountryCode(), 466u);

    // The service gives no country, and 13.4, 52.5 is far from both Taiwan boxes, so the name can
    // come from the stored code 466 alone. The table test expects an empty name for nearly the
    // same place.
    NamesAre(u"", u"", u"Berlin", u"Berlin");
    wchar_t name[16] = {}, code[8] = {};
    int nameCount = 16, codeCount = 8;
    ASSERT_EQ(gfnGetCityNameByLongLatEx(nullptr, TRUE, 13.4, 52.5, name, &nameCount, code, &codeCount,
                                        nullptr, nullptr, nullptr, nullptr),
              S_OK);
    EXPECT_STREQ(name, L"Taiwan") << "code 466 in Europe";
    EXPECT_STREQ(code, L"TW");

    // Initialising again releases the first handle and starts from nothing.
    ASSERT_EQ(gfnNetworkGPS_Init(), S_OK);
    // The 466 is gone, so a country learned before a new initialisation cannot affect later names.
    EXPECT_EQ(radio.MobileCountryCode(), 0u);
    gfnNetworkGPS_Deinit();
}

}  // namespace
