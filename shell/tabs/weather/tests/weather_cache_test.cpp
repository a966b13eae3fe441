// The weather registry format: settings with their defaults and kinds, texts without a terminator,
// times and the failure rule, a city's rewrite and its reading back with the Celsius conversion.
#include <gtest/gtest.h>

#include <string>

#include "base/reg_helper.h"
#include "base/weather_settings.h"
#include "tabs/weather/weather_cache.h"

namespace {

// Keeps a text that was never set apart from an empty one; building a std::wstring from a null
// pointer would be undefined.
std::wstring Str(const CStr& text) {
    return text.IsNull() ? std::wstring(L"<null>") : std::wstring(text.GetBuffer());
}

// Stores the bytes under the type given, with the size in bytes, so a test can plant values of a
// kind or length that the setters would not write.
void SetRaw(const wchar_t* path, const wchar_t* name, DWORD type, const void* data, DWORD size) {
    CRegHelper key;
    ASSERT_TRUE(key.Open(HKEY_LOCAL_MACHINE, path));
    ASSERT_EQ(RegSetValueExW(key.GetKey(), name, 0, type, static_cast<const BYTE*>(data), size),
              ERROR_SUCCESS);
}

// A REG_SZ without its terminator, as the shell writes texts.
void SetText(const wchar_t* path, const wchar_t* name, const wchar_t* text) {
    // Leaving out the + 1 for the terminator is what makes the readers prove that they end the
    // text themselves.
    SetRaw(path, name, REG_SZ, text, DWORD(wcslen(text) * sizeof(wchar_t)));
}

void SetDword(const wchar_t* path, const wchar_t* name, DWORD value) {
    SetRaw(path, name, REG_DWORD, &value, sizeof value);
}

// "<missing>" stands for a key that does not open as well as for a value that cannot be read as
// text.
std::wstring ReadText(const wchar_t* path, const wchar_t* name) {
    CRegHelper key;
    CStr text;
    if (!key.Open(HKEY_LOCAL_MACHINE, path) || !key.QueryCStr(name, text)) return L"<missing>";
    return Str(text);
}

// Day d gets the code Day(d+1), a high of 60+d and a low of 40+d, so index 2 is Day3, 62 and 42.
// Days from the given count on keep their null texts, and the count must not exceed the size of
// the days array.
PlaceForecast Forecast(const wchar_t* temp, const wchar_t* icon, int days) {
    PlaceForecast forecast;
    forecast.currentTemp = temp;
    forecast.icon = icon;
    for (int d = 0; d < days; ++d) {
        wchar_t text[16];
        swprintf(text, 16, L"Day%d", d + 1);
        forecast.days[d].dayCode = text;
        swprintf(text, 16, L"%d", 60 + d);
        forecast.days[d].high = text;
        swprintf(text, 16, L"%d", 40 + d);
        forecast.days[d].low = text;
        forecast.days[d].icon = L"7";
    }
    return forecast;
}

TEST(WeatherSettings, DefaultsWithoutValuesAndMembersKeptForOtherKinds) {
    // The image seeds a few settings; the defaults are what stands without them.
    ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, WeatherSettings::kKey), ERROR_SUCCESS);
    {
        WeatherSettings settings;
        EXPECT_EQ(settings.Load(), S_OK);
        EXPECT_TRUE(settings.GetAutoDownload());
        EXPECT_FALSE(settings.GetRoamDownload());
        EXPECT_FALSE(settings.IsCelsius());
        EXPECT_EQ(settings.AutoUpdateInterval(), 3);
        EXPECT_EQ(settings.CurrentCountryIndex(), 0);
        // Without a stored value this gives -1 where CurrentCountryIndex gives 0, so only this one
        // tells "none" from the first position.
        EXPECT_EQ(settings.GetCurrentCountryNum(), -1);
        EXPECT_EQ(settings.GetTotalCountryValue(), 0);
        EXPECT_EQ(settings.GetSelectedLocation(), 0);
        EXPECT_TRUE(settings.GetBootUp());
        EXPECT_FALSE(settings.GetIsAddCity());
        EXPECT_TRUE(settings.LocationCodeText().IsEmpty());
        // Static, so it needs no Load; 15 is the default while the value is missing or of another
        // type.
        EXPECT_EQ(WeatherSettings::GetConnectionTimeout(), 15u);
        CStr host, code;
        EXPECT_FALSE(WeatherSettings::GetPartnerHost(host));
        EXPECT_FALSE(WeatherSettings::GetAccessCode(code));
    }
    // Values of the wrong kind are not taken; a flag is any value above 0 read as signed.
    SetText(WeatherSettings::kKey, L"Celsius", L"1");
    SetText(WeatherSettings::kKey, L"AutoUpdateInterval", L"9");
    // Read as signed this is -1, which is not above 0. The flag turns off although its default is
    // on, so the value was really taken.
    SetDword(WeatherSettings::kKey, L"AutoDownload", 0xFFFFFFFF);
    SetDword(WeatherSettings::kKey, L"RoamDownload", 2);
    SetDword(WeatherSettings::kKey, L"LocationCode", 5);
    SetText(WeatherSettings::kKey, L"ConnectionTimeout", L"3");
    WeatherSettings settings;
    settings.Load();
    EXPECT_FALSE(settings.IsCelsius());
    EXPECT_EQ(settings.AutoUpdateInterval(), 3);
    EXPECT_FALSE(settings.GetAutoDownload());
    EXPECT_TRUE(settings.GetRoamDownload());
    // A number under a text setting leaves the member null, whereas with no value at all it was
    // empty.
    EXPECT_TRUE(settings.LocationCodeText().IsNull());
    EXPECT_EQ(WeatherSettings::GetConnectionTimeout(), 15u);
}

TEST(WeatherSettings, SettersWriteAtOnceAndANewInstanceReadsThem) {
    {
        WeatherSettings settings;
        EXPECT_TRUE(settings.SetCelsius(true));
        EXPECT_TRUE(settings.SetIsAddCity(true));
        EXPECT_TRUE(settings.SetBootUp(false));
        EXPECT_TRUE(settings.SetLocationCode(L"EUR|SE|SW015|STOCKHOLM"));
        EXPECT_TRUE(settings.SetLocation(L""));
        EXPECT_TRUE(settings.SetTotalCountryValue(4));
        EXPECT_TRUE(settings.SetCurrentCountryIndex(2));
        EXPECT_TRUE(settings.SetAutoUpdateInterval(6));
        EXPECT_TRUE(settings.IsCelsius());
    }
    // A second instance has nothing in memory from the setters, so what it returns must have come
    // from the registry.
    WeatherSettings settings;
    settings.Load();
    EXPECT_TRUE(settings.IsCelsius());
    EXPECT_TRUE(settings.GetIsAddCity());
    EXPECT_FALSE(settings.GetBootUp());
    EXPECT_EQ(Str(settings.LocationCodeText()), L"EUR|SE|SW015|STOCKHOLM");
    EXPECT_EQ(Str(settings.GetLocation()), L"");
    EXPECT_EQ(settings.TotalCountryValue(), 4);
    EXPECT_EQ(settings.GetCurrentCountryNum(), 2);
    EXPECT_EQ(settings.AutoUpdateInterval(), 6);
    // Texts are stored as their characters only, without a terminator, also when empty.
    CRegHelper key;
    ASSERT_TRUE(key.Open(HKEY_LOCAL_MACHINE, WeatherSettings::kKey));
    // The size starts at 99 so that the 0 expected for the empty text below cannot be a leftover.
    DWORD size = 99, type = 0;
    // With a null data pointer the call reports only the size of the value in bytes.
    ASSERT_EQ(RegQueryValueExW(key.GetKey(), L"LocationCode", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    // 22 characters make 44 bytes; a stored terminator would make it 46.
    EXPECT_EQ(size, sizeof(wchar_t) * wcslen(L"EUR|SE|SW015|STOCKHOLM"));
    ASSERT_EQ(RegQueryValueExW(key.GetKey(), L"Location", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 0u);
}

TEST(WeatherSettings, TilePositionsAreCutToTheBufferAndAMissingOneLeavesIt) {
    WeatherSettings settings;
    wchar_t buffer[8] = L"keep";
    // A missing position still returns true, so the result does not show whether anything was
    // copied. The caller has to preset the buffer.
    EXPECT_TRUE(settings.GetHighPos(buffer, 8));
    EXPECT_STREQ(buffer, L"keep");
    SetText(WeatherSettings::kKey, L"HighPos", L"10,20,130,40");
    EXPECT_TRUE(settings.GetHighPos(buffer, 8));
    // Eight characters hold seven and the terminator, so the cut falls inside the number 130.
    EXPECT_STREQ(buffer, L"10,20,1");
    SetText(WeatherSettings::kKey, L"LowPos", L"1,2");
    EXPECT_TRUE(settings.GetLowPos(buffer, 8));
    // The stored text has no terminator and the buffer still held "10,20,1". Without a zero added
    // after the copy this would read "1,220,1".
    EXPECT_STREQ(buffer, L"1,2");
}

TEST(WeatherCache, FailureStatusFollowsLastUpdateAndZeroTimesCountAsNever) {
    using namespace weather;
    // No time: 3; eight zero bytes: 3; a real time: 4.
    EXPECT_EQ(WriteFailureStatus(kWeatherKey), WeatherFailed);
    const BYTE zero[8] = {};
    SetRaw(kWeatherKey, L"LastUpdate", REG_BINARY, zero, 8);
    EXPECT_EQ(WriteFailureStatus(kWeatherKey), WeatherFailed);
    DWORD status = 0;
    ASSERT_TRUE(ReadStatus(kWeatherKey, &status));
    EXPECT_EQ(status, 3u);
    // Without a connection a zero time gives 3, an unreadable one 4.
    EXPECT_EQ(WriteNoConnectionStatus(kWeatherKey), WeatherFailed);
    SetText(kWeatherKey, L"LastUpdate", L"x");
    // The two functions differ on a LastUpdate that is no time: without a connection it gives 4,
    // after a failed download 3.
    EXPECT_EQ(WriteNoConnectionStatus(kWeatherKey), WeatherFailedCached);
    EXPECT_EQ(WriteFailureStatus(kWeatherKey), WeatherFailed);
    // The home key has no LastUpdate here, and a missing value counts as unreadable, hence 4.
    EXPECT_EQ(WriteNoConnectionStatus(kHomeKey), WeatherFailedCached);

    FILETIME now;
    ASSERT_TRUE(CurrentFileTime(&now));
    CRegHelper key;
    ASSERT_TRUE(key.Open(HKEY_LOCAL_MACHINE, kWeatherKey));
    ASSERT_TRUE(WriteTime(key, L"LastUpdate", now));
    ULONGLONG read = 0;
    ASSERT_TRUE(ReadTime(key, L"LastUpdate", &read));
    // The time comes back as one 64-bit number with the high half shifted up by 32 bits.
    EXPECT_EQ(read, (ULONGLONG(now.dwHighDateTime) << 32) | now.dwLowDateTime);
    EXPECT_EQ(WriteFailureStatus(kWeatherKey), WeatherFailedCached);
    EXPECT_EQ(WriteNoConnectionStatus(kWeatherKey), WeatherFailedCached);
}

TEST(WeatherCache, SlotsAreInUseOnlyWithAPositionBelowTen) {
    // Without this, cities already in the registry could occupy the positions that FindSlotAt is
    // asked for below.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, weather::kWeatherKey);  // the image's provisioned cities
    struct Case {
        int slot;
        // False means that the slot's value is deleted, so that the slot exists without a
        // position.
        bool hasIndex;
        DWORD index;
        bool inUse;
    } cases[] = {{0, true, 1, true},   {1, true, 255, false}, {2, false, 0, false},
                 {3, true, 10, false}, {4, true, 0, true},    {5, true, 0xFFFFFFFF, false}};
    CStr path;
    for (const Case& c : cases) {
        ASSERT_TRUE(CityWeatherCache::SlotPath(c.slot, path));
        CRegHelper key;
        ASSERT_TRUE(key.Open(HKEY_LOCAL_MACHINE, path.GetBuffer()));
        if (c.hasIndex) {
            ASSERT_TRUE(key.SetDWORD(L"CurrentCountryIndex", c.index));
        } else {
            RegDeleteValueW(key.GetKey(), L"CurrentCountryIndex");  // the image provisions some slots
        }
    }
    // The digit is in range but stored as text, so slot 6 does not count as in use.
    SetText(L"\\SOFTWARE\\Qor\\Pelara2D\\Weather\\6", L"CurrentCountryIndex", L"1");
    for (const Case& c : cases) {
        // No slot has the position -7, so a call that returns true without setting it would be
        // noticed.
        int position = -7;
        EXPECT_EQ(CityWeatherCache::GetSlotPosition(c.slot, &position), c.inUse) << c.slot;
        if (c.inUse) {
            EXPECT_EQ(position, int(c.index));
        }
    }
    // The position pointer may be null when only the use of the slot matters.
    EXPECT_FALSE(CityWeatherCache::GetSlotPosition(6, nullptr));
    // A slot key that does not exist is not made by asking.
    EXPECT_FALSE(CityWeatherCache::GetSlotPosition(9, nullptr));
    HKEY probe = nullptr;
    // RegOpenKeyExW only opens and never creates, so the check cannot itself make the key it looks
    // for.
    EXPECT_NE(
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"\\SOFTWARE\\Qor\\Pelara2D\\Weather\\9", 0, KEY_READ, &probe),
        ERROR_SUCCESS);
    // Maps a position back to its slot: slot 4 holds position 0 and slot 0 holds position 1.
    // Position 2 is held by none, which gives -1.
    EXPECT_EQ(CityWeatherCache::FindSlotAt(0), 4);
    EXPECT_EQ(CityWeatherCache::FindSlotAt(1), 0);
    EXPECT_EQ(CityWeatherCache::FindSlotAt(2), -1);
}

TEST(WeatherCache, ACityRewritesEveryDayAndTheCurrentCityAlsoTheTopTimes) {
    using namespace weather;
    // An old forecast with five days; the new answer has three.
    ASSERT_EQ(CityWeatherCache::WriteCity(3, Forecast(L"70", L"1", 5), false), S_OK);
    CRegHelper top;
    ASSERT_TRUE(top.Open(HKEY_LOCAL_MACHINE, kWeatherKey));
    EXPECT_FALSE(IsTimePresent(top, L"LastUpdate"));
    ASSERT_EQ(CityWeatherCache::WriteCity(3, Forecast(L"50", L"12", 3), true), S_OK);
    EXPECT_TRUE(IsTimePresent(top, L"LastUpdate"));
    EXPECT_TRUE(IsTimePresent(top, L"LastUpdateAction"));
    CRegHelper slot;
    ASSERT_TRUE(CityWeatherCache::OpenSlot(3, slot));
    EXPECT_TRUE(IsTimePresent(slot, L"LastUpdate"));
    EXPECT_EQ(ReadText(L"\\SOFTWARE\\Qor\\Pelara2D\\Weather\\3", L"CurrentTemp"), L"50");
    // Key names count from 0 and day codes from 1, so Forecast2 holds Day3.
    EXPECT_EQ(ReadText(L"\\SOFTWARE\\Qor\\Pelara2D\\Weather\\3\\Forecast2", L"DayCode"), L"Day3");
    // The fifth day of the old forecast is overwritten with empty texts, not removed. Otherwise
    // old days would stay behind a shorter answer.
    for (const wchar_t* name : {L"DayCode", L"HighTemp", L"LowTemp", L"Icon"})
        EXPECT_EQ(ReadText(L"\\SOFTWARE\\Qor\\Pelara2D\\Weather\\3\\Forecast4", name), L"") << name;

    // Reading back converts to Celsius, rounding down.
    PlaceForecast read;
    ASSERT_EQ(CityWeatherCache::ReadCity(3, true, read), S_OK);
    EXPECT_EQ(Str(read.currentTemp), L"10");
    EXPECT_EQ(Str(read.days[0].high), L"15");   // 60 F
    // An empty text converts as 0 F, which is -17.8 C and rounds down to -18. A cleared day thus
    // reads as a number when Celsius is asked for.
    EXPECT_EQ(Str(read.days[4].high), L"-18");  // an empty text
    ASSERT_EQ(CityWeatherCache::ReadCity(3, false, read), S_OK);
    // The registry keeps the values as they were downloaded. Conversion happens only on reading,
    // so the same slot still gives 40 + 1.
    EXPECT_EQ(Str(read.days[1].low), L"41");
}

TEST(WeatherCache, AValueOfTheWrongKindFailsTheReadAndKeepsWhatWasRead) {
    ASSERT_EQ(CityWeatherCache::WriteCity(0, Forecast(L"50", L"12", 5), false), S_OK);
    // A number where a text belongs, in the second day, so the read breaks off partway through the
    // forecast.
    SetDword(L"\\SOFTWARE\\Qor\\Pelara2D\\Weather\\0\\Forecast1", L"HighTemp", 61);
    PlaceForecast read;
    EXPECT_EQ(CityWeatherCache::ReadCity(0, false, read), E_FAIL);
    EXPECT_EQ(Str(read.currentTemp), L"50");
    EXPECT_EQ(Str(read.days[0].high), L"60");
    // The day code is read before the high, so it is already filled in when the read fails; the
    // third day is never reached.
    EXPECT_EQ(Str(read.days[1].dayCode), L"Day2");
    EXPECT_TRUE(read.days[2].dayCode.IsNull());
    // A missing day key is skipped.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"\\SOFTWARE\\Qor\\Pelara2D\\Weather\\0\\Forecast1");
    // A fresh object, since the day skipped below must show as null and not as a text from the
    // earlier read.
    PlaceForecast again;
    EXPECT_EQ(CityWeatherCache::ReadCity(0, false, again), S_OK);
    EXPECT_TRUE(again.days[1].dayCode.IsNull());
    EXPECT_EQ(Str(again.days[4].dayCode), L"Day5");
}

TEST(WeatherCache, HomeCacheKeepsOlderPlaceNamesForEmptyOnes) {
    HomeWeatherCache::Place place;
    place.adminCity = L"Stockholm County";
    place.localCity = L"Stockholm";
    place.countryName = L"Sweden";
    place.countryCode = L"SE";
    ASSERT_EQ(HomeWeatherCache::Write(Forecast(L"41", L"3", 1), place), S_OK);
    HomeWeatherCache::Place later;
    later.localCity = L"Solna";
    // Both forms of "no name" are covered: countryName is empty here, while adminCity and
    // countryCode were never set. None of them replaces the older text.
    later.countryName = L"";
    ASSERT_EQ(HomeWeatherCache::Write(Forecast(L"31", L"4", 1), later), S_OK);
    PlaceForecast read;
    HomeWeatherCache::Place names;
    ASSERT_EQ(HomeWeatherCache::Read(true, read, names), S_OK);
    // 31 F is -0.56 C, and rounding down gives -1 where cutting off the fraction would give 0.
    EXPECT_EQ(Str(read.currentTemp), L"-1");
    EXPECT_EQ(Str(read.days[0].dayCode), L"Day1");
    EXPECT_EQ(Str(names.adminCity), L"Stockholm County");
    EXPECT_EQ(Str(names.localCity), L"Solna");
    EXPECT_EQ(Str(names.countryName), L"Sweden");
    EXPECT_EQ(Str(names.countryCode), L"SE");
    CRegHelper home;
    ASSERT_TRUE(home.Open(HKEY_LOCAL_MACHINE, weather::kHomeKey));
    EXPECT_TRUE(weather::IsTimePresent(home, L"LastUpdateAction"));
}

// The formula is (F - 32) * 5 / 9, rounded toward minus infinity: 100 gives 37.8 and so 37, 31
// gives -0.56 and so -1. Only the leading number counts, so "77F" is 77 and gives 25.
TEST(WeatherCache, CelsiusRoundsDownInSinglePrecision) {
    struct Case {
        const wchar_t* fahrenheit;
        const wchar_t* celsius;
    } cases[] = {{L"50", L"10"},  {L"32", L"0"}, {L"23", L"-5"}, {L"31", L"-1"},
                 {L"100", L"37"}, {L"", L"-18"}, {L"77F", L"25"}};
    for (const Case& c : cases) {
        CStr text(c.fahrenheit);
        ConvertToCelsius(true, text);
        EXPECT_EQ(Str(text), c.celsius) << Str(CStr(c.fahrenheit));
        // The conversion changes the text in place, so the unconverted case needs its own copy.
        CStr kept(c.fahrenheit);
        ConvertToCelsius(false, kept);
        EXPECT_EQ(Str(kept), c.fahrenheit);
    }
    // A text that was never set stays null, unlike the empty one that becomes -18, so a missing
    // value does not turn into a temperature.
    CStr never;
    ConvertToCelsius(true, never);
    EXPECT_TRUE(never.IsNull());
}

}  // namespace
