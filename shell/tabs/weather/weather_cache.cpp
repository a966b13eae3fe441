/*
 * Stores downloaded forecasts in the registry and reads them back, for the cities' slots, the
 * single-place form and the home clock. The writers save the current values first, then the days,
 * and the time stamps last; the stamps later decide which status a failed download gets. The
 * readers convert temperatures only in the caller's copy, so the registry stays in Fahrenheit.
 * Nothing is rolled back, so an E_FAIL can go with partly written or partly filled data.
 */
#include "tabs/weather/weather_cache.h"

#include <cmath>
#include <cwchar>

#include "base/trace.h"

void ForecastDay::Empty() {
    dayCode.Empty();
    icon.Empty();
    high.Empty();
    low.Empty();
}

void PlaceForecast::Empty() {
    currentTemp.Empty();
    icon.Empty();
    for (ForecastDay& day : days) day.Empty();
}

void ConvertToCelsius(bool celsius, CStr& text) {
    if (!celsius || text.IsNull()) return;
    int fahrenheit = 0;
    text.ToInt(&fahrenheit);
    // Floor rounds towards minus infinity where a plain cast would round towards zero: 31 gives -1
    // / 1.8 = -0.56 and so -1, not 0; 50 gives 18 / 1.8 = 10.
    text.Format(L"%d", int(std::floor(float(fahrenheit - 32) / 1.8f)));
}

namespace weather {

bool CurrentFileTime(FILETIME* now) {
    SYSTEMTIME system;
    GetSystemTime(&system);
    return SystemTimeToFileTime(&system, now) != FALSE;
}

bool ReadTime(CRegHelper& key, const wchar_t* name, ULONGLONG* value) {
    // A null name would make RegQueryValueExW read the key's default value, so it is refused along
    // with a key that is not open.
    if (key.GetKey() == nullptr || name == nullptr) return false;
    // A time is 8 bytes; shorter data is zero-extended, longer data is no time.
    BYTE bytes[8] = {};
    DWORD type = REG_NONE;
    DWORD size = sizeof bytes;
    // With room for 8 bytes, longer data returns ERROR_MORE_DATA and fails here. The type and size
    // tests turn away texts, numbers and empty binary values; 1 to 7 bytes pass.
    if (RegQueryValueExW(key.GetKey(), name, nullptr, &type, bytes, &size) != ERROR_SUCCESS ||
        type != REG_BINARY || size == 0)
        return false;
    // The bytes are stored lowest first. Byte 3 is widened to DWORD before its shift, since a
    // value of 0x80 or more shifted by 24 would not fit in an int.
    ULONGLONG low = DWORD(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | DWORD(bytes[3]) << 24);
    ULONGLONG high = DWORD(bytes[4] | bytes[5] << 8 | bytes[6] << 16 | DWORD(bytes[7]) << 24);
    *value = high << 32 | low;
    return true;
}

bool IsTimePresent(CRegHelper& key, const wchar_t* name) {
    ULONGLONG value = 0;
    // A stored zero counts as no time at all, which is how a cleared "LastUpdate" makes
    // FailureStatus give 3 rather than 4.
    return ReadTime(key, name, &value) && value != 0;
}

BOOL WriteTime(CRegHelper& key, const wchar_t* name, const FILETIME& time) {
    BYTE bytes[8];
    DWORD words[2] = {time.dwLowDateTime, time.dwHighDateTime};
    // Writes the low word before the high word, each lowest byte first, the order in which
    // ReadTime joins them: i = 5 takes words[1] >> 8, the second byte of the high word.
    for (int i = 0; i < 8; ++i) bytes[i] = BYTE(words[i / 4] >> (8 * (i % 4)));
    return key.SetBinary(name, bytes, sizeof bytes);
}

BOOL WriteUpdateTimes(CRegHelper& key, const FILETIME& time) {
    return WriteTime(key, L"LastUpdate", time) && WriteTime(key, L"LastUpdateAction", time);
}

WeatherStatus FailureStatus(const wchar_t* keyPath) {
    CRegHelper key;
    if (key.Open(HKEY_LOCAL_MACHINE, keyPath) && IsTimePresent(key, L"LastUpdate"))
        return WeatherFailedCached;
    return WeatherFailed;
}

BOOL WriteStatus(const wchar_t* keyPath, WeatherStatus status) {
    CRegHelper key;
    return key.Open(HKEY_LOCAL_MACHINE, keyPath) && key.SetDWORD(L"Status", status);
}

WeatherStatus WriteFailureStatus(const wchar_t* keyPath) {
    WeatherStatus status = FailureStatus(keyPath);
    WriteStatus(keyPath, status);
    return status;
}

WeatherStatus WriteNoConnectionStatus(const wchar_t* keyPath) {
    CRegHelper key;
    ULONGLONG last = 0;
    // ReadTime must succeed before `last` is compared, because `last` starts at 0 and a missing
    // value would otherwise pass for a stored zero. A missing "LastUpdate" thus gives 4 here but 3
    // in FailureStatus.
    bool zero = key.Open(HKEY_LOCAL_MACHINE, keyPath) && ReadTime(key, L"LastUpdate", &last) && last == 0;
    WeatherStatus status = zero ? WeatherFailed : WeatherFailedCached;
    key.SetDWORD(L"Status", status);
    return status;
}

bool ReadStatus(const wchar_t* keyPath, DWORD* status) {
    CRegHelper key;
    return key.Open(HKEY_LOCAL_MACHINE, keyPath) && key.QueryDWORD(L"Status", status);
}

}  // namespace weather

namespace {

// Gives the registry writers a valid pointer for a text that was never assigned, so an empty
// string is stored for it.
const wchar_t* Text(const CStr& text) {
    return text.IsNull() ? L"" : text.GetBuffer();
}

bool WriteDay(const wchar_t* path, const ForecastDay& day) {
    CRegHelper key;
    return key.Open(HKEY_LOCAL_MACHINE, path) && key.SetString(L"DayCode", Text(day.dayCode)) &&
           key.SetString(L"HighTemp", Text(day.high)) && key.SetString(L"LowTemp", Text(day.low)) &&
           key.SetString(L"Icon", Text(day.icon));
}

bool WriteCurrent(CRegHelper& key, const PlaceForecast& forecast) {
    return key.SetString(L"CurrentTemp", Text(forecast.currentTemp)) &&
           key.SetString(L"Icon", Text(forecast.icon));
}

// One text of the cache; a value that is missing or of another kind is traced.
bool ReadValue(CRegHelper& key, const wchar_t* where, const wchar_t* name, CStr& text) {
    if (key.QueryCStr(name, text)) return true;
    DebugTrace(L"QorHome weather cache %s: \"%s\" missing or not a text", where, name);
    return false;
}

bool ReadTemperature(CRegHelper& key, const wchar_t* where, const wchar_t* name, bool celsius, CStr& text) {
    if (!ReadValue(key, where, name, text)) return false;
    ConvertToCelsius(celsius, text);
    return true;
}

bool ReadDay(CRegHelper& key, const wchar_t* where, bool celsius, ForecastDay& day) {
    return ReadValue(key, where, L"DayCode", day.dayCode) &&
           ReadTemperature(key, where, L"HighTemp", celsius, day.high) &&
           ReadTemperature(key, where, L"LowTemp", celsius, day.low) &&
           ReadValue(key, where, L"Icon", day.icon);
}

bool KeyExists(const wchar_t* path) {
    HKEY key = nullptr;
    // RegOpenKeyExW does not create a key, so this probe leaves the registry as it was. A failure
    // of another kind, such as denied access, also counts as absent.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

}  // namespace

bool CityWeatherCache::SlotPath(int slot, CStr& path) {
    return path.Format(L"%s\\%d", weather::kWeatherKey, slot) != FALSE;
}

bool CityWeatherCache::DayPath(int slot, int day, CStr& path) {
    return path.Format(L"%s\\%d\\%s%d", weather::kWeatherKey, slot, L"Forecast", day) != FALSE;
}

bool CityWeatherCache::SinglePlaceDayPath(int day, CStr& path) {
    return path.Format(L"%s\\Forecast%d", weather::kWeatherKey, day) != FALSE;
}

bool CityWeatherCache::OpenSlot(int slot, CRegHelper& key) {
    CStr path;
    // The probe comes before Open so that asking about an unused slot ends here without creating
    // its key.
    return SlotPath(slot, path) && KeyExists(path.GetBuffer()) &&
           key.Open(HKEY_LOCAL_MACHINE, path.GetBuffer());
}

bool CityWeatherCache::GetSlotPosition(int slot, int* position) {
    CRegHelper key;
    int value = 0;
    if (!OpenSlot(slot, key) || !key.QueryInt(L"CurrentCountryIndex", &value)) return false;
    // Only 0 to 9 is a list position; kSlotNotInList, 255, falls out here, so such a slot counts
    // as not in use although its key exists.
    if (value < 0 || value >= weather::kCitySlots) return false;
    if (position != nullptr) *position = value;
    return true;
}

int CityWeatherCache::FindSlotAt(int position) {
    for (int slot = 0; slot < weather::kCitySlots; ++slot) {
        int p = -1;
        // Slots are tried in ascending order, so of two slots with the same position the lower one
        // wins. A position outside 0 to 9 never matches and gives -1.
        if (GetSlotPosition(slot, &p) && p == position) return slot;
    }
    return -1;
}

HRESULT CityWeatherCache::WriteCity(int slot, const PlaceForecast& forecast, bool isCurrentCity) {
    CStr path;
    CRegHelper key;
    if (!SlotPath(slot, path) || !key.Open(HKEY_LOCAL_MACHINE, path.GetBuffer()) ||
        !WriteCurrent(key, forecast))
        return E_FAIL;
    for (int d = 0; d < weather::kForecastDays; ++d) {
        if (!DayPath(slot, d, path) || !WriteDay(path.GetBuffer(), forecast.days[d])) return E_FAIL;
    }
    // The time is taken once, after the data is stored, so that an earlier failure leaves the old
    // stamps, and the slot and the \Weather key get the same time.
    FILETIME now;
    if (!weather::CurrentFileTime(&now)) {
        DebugTrace(L"QorHome WinInt QueryThread(): SystemTimeToFileTime failed !!!");
        return E_FAIL;
    }
    if (isCurrentCity) {
        CRegHelper weatherKey;
        if (!weatherKey.Open(HKEY_LOCAL_MACHINE, weather::kWeatherKey) ||
            !weather::WriteUpdateTimes(weatherKey, now))
            return E_FAIL;
    }
    return weather::WriteUpdateTimes(key, now) ? S_OK : E_FAIL;
}

HRESULT CityWeatherCache::WriteSinglePlace(const PlaceForecast& forecast) {
    CRegHelper key;
    if (!key.Open(HKEY_LOCAL_MACHINE, weather::kWeatherKey) || !WriteCurrent(key, forecast)) return E_FAIL;
    HRESULT result = S_OK;
    CStr path;
    for (int d = 0; d < weather::kForecastDays; ++d) {
        if (!SinglePlaceDayPath(d, path) || !WriteDay(path.GetBuffer(), forecast.days[d])) {
            // Keeps the failure for the end but leaves only the loop, where WriteCity returns at
            // once. With "LastUpdate" stored afterwards, FailureStatus gives 4 for this key even
            // when some days were not written.
            result = E_FAIL;
            break;
        }
    }
    // The times follow also a failed day: they say when the place was last fetched.
    FILETIME now;
    if (!weather::CurrentFileTime(&now)) {
        DebugTrace(L"QorHome WeatherQueryThread(): SystemTimeToFileTime failed !!!");
        return E_FAIL;
    }
    if (!weather::WriteUpdateTimes(key, now)) return E_FAIL;
    return result;
}

HRESULT CityWeatherCache::ReadCity(int slot, bool celsius, PlaceForecast& forecast) {
    CRegHelper key;
    CStr where;
    where.Format(L"slot %d", slot);
    if (!OpenSlot(slot, key)) return E_FAIL;
    if (!ReadTemperature(key, Text(where), L"CurrentTemp", celsius, forecast.currentTemp) ||
        !ReadValue(key, Text(where), L"Icon", forecast.icon))
        return E_FAIL;
    CStr path;
    for (int d = 0; d < weather::kForecastDays; ++d) {
        if (!DayPath(slot, d, path)) return E_FAIL;
        // A day without a key is no error and leaves forecast.days[d] as the caller passed it in,
        // so a reused forecast has to be emptied first. A key that exists must hold all four
        // values.
        if (!KeyExists(path.GetBuffer())) continue;
        CRegHelper day;
        where.Format(L"slot %d day %d", slot, d);
        if (!day.Open(HKEY_LOCAL_MACHINE, path.GetBuffer()) ||
            !ReadDay(day, Text(where), celsius, forecast.days[d]))
            return E_FAIL;
    }
    return S_OK;
}

HRESULT CityWeatherCache::ReadSinglePlace(bool celsius, PlaceForecast& forecast) {
    CRegHelper key;
    if (!key.Open(HKEY_LOCAL_MACHINE, weather::kWeatherKey)) return E_FAIL;
    if (!ReadTemperature(key, L"single place", L"CurrentTemp", celsius, forecast.currentTemp) ||
        !ReadValue(key, L"single place", L"Icon", forecast.icon))
        return E_FAIL;
    CStr path;
    for (int d = 0; d < weather::kForecastDays; ++d) {
        CRegHelper day;
        // Here a missing day is an error: there is no KeyExists test, and a day key that cannot be
        // opened or lacks a value ends the read.
        if (!SinglePlaceDayPath(d, path) || !day.Open(HKEY_LOCAL_MACHINE, path.GetBuffer()) ||
            !ReadDay(day, L"single place", celsius, forecast.days[d]))
            return E_FAIL;
    }
    return S_OK;
}

HRESULT HomeWeatherCache::Write(const PlaceForecast& forecast, const Place& place) {
    CRegHelper key;
    if (!key.Open(HKEY_LOCAL_MACHINE, weather::kHomeKey) || !WriteCurrent(key, forecast)) return E_FAIL;
    // The table refers to the texts in `place` without copying them, so it must not outlive this
    // call. Skipping an empty text below leaves the value of an earlier write in place.
    const struct {
        const wchar_t* name;
        const CStr& text;
    } names[] = {{L"AdminCity", place.adminCity},
                 {L"LocalCity", place.localCity},
                 {L"CountryName", place.countryName},
                 {L"CountryCode", place.countryCode}};
    for (const auto& name : names) {
        if (!name.text.IsEmpty() && !key.SetString(name.name, name.text.GetBuffer())) return E_FAIL;
    }
    // Only days[0] is stored; the other four entries of `forecast` are ignored.
    if (!WriteDay(kDayKey, forecast.days[0])) return E_FAIL;
    FILETIME now;
    if (!weather::CurrentFileTime(&now)) {
        DebugTrace(L"QorHome WinInt QueryThread(): SystemTimeToFileTime failed !!!");
        return E_FAIL;
    }
    return weather::WriteUpdateTimes(key, now) ? S_OK : E_FAIL;
}

HRESULT HomeWeatherCache::Read(bool celsius, PlaceForecast& forecast, Place& place) {
    CRegHelper key;
    if (!key.Open(HKEY_LOCAL_MACHINE, weather::kHomeKey)) return E_FAIL;
    if (!ReadTemperature(key, L"home", L"CurrentTemp", celsius, forecast.currentTemp) ||
        !ReadValue(key, L"home", L"Icon", forecast.icon))
        return E_FAIL;
    // The place names are optional: a download writes only those the geo service gave.
    key.QueryCStr(L"AdminCity", place.adminCity);
    key.QueryCStr(L"LocalCity", place.localCity);
    key.QueryCStr(L"CountryName", place.countryName);
    key.QueryCStr(L"CountryCode", place.countryCode);
    // The day is read last, so an E_FAIL from here comes with the current values already filled
    // in.
    CRegHelper day;
    if (!day.Open(HKEY_LOCAL_MACHINE, kDayKey) || !ReadDay(day, L"home day 0", celsius, forecast.days[0]))
        return E_FAIL;
    return S_OK;
}
