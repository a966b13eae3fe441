// The weather registry cache that the download threads write and the weather tab, the home clock
// and the sound-settings program read: the cities' cache under \SOFTWARE\Qor\Pelara2D\Weather
// (ten slots with five forecast days each, and the single-place form), the home clock's cache
// under \SOFTWARE\Qor\Pelara2D\Home, and "Status", which every download writes last. All keys
// are under HKEY_LOCAL_MACHINE; texts are stored without a terminating zero, times as 8-byte
// FILETIMEs in UTC, temperatures as served in degrees Fahrenheit.
#pragma once

#include <windows.h>

#include "base/cstr.h"
#include "base/reg_helper.h"

// "Status" of either cache.
enum WeatherStatus : DWORD {
    WeatherNoCities = 0,      // the list was cleared (the cities' cache only)
    WeatherDownloading = 1,   // a download was asked for and is under way
    WeatherDone = 2,          // the last download completed
    WeatherFailed = 3,        // the last download failed and no cached data exists
    WeatherFailedCached = 4,  // the last download failed; an earlier download's data stays
};

namespace weather {
inline constexpr wchar_t kWeatherKey[] = L"\\SOFTWARE\\Qor\\Pelara2D\\Weather";
inline constexpr wchar_t kHomeKey[] = L"\\SOFTWARE\\Qor\\Pelara2D\\Home";
inline constexpr int kCitySlots = 10;
inline constexpr int kForecastDays = 5;
// A slot's "CurrentCountryIndex" for a city that is not in the list.
inline constexpr DWORD kSlotNotInList = 255;
}  // namespace weather

// One forecast day as served: day name, condition code, high and low (Fahrenheit).
struct ForecastDay {
    CStr dayCode;
    CStr icon;
    CStr high;
    CStr low;

    void Empty();
};

// The temperature shown for a cached text: with `celsius` set and a text that was assigned (even
// an empty one), its leading decimal integer F becomes floor((F - 32) / 1.8) in single precision.
void ConvertToCelsius(bool celsius, CStr& text);

// "LastUpdate"-style times. Present: REG_BINARY of non-zero size whose 64-bit value is not zero.
namespace weather {
// The current UTC time as GetSystemTime and SystemTimeToFileTime give it; false when that fails.
bool CurrentFileTime(FILETIME* now);
// The 64-bit value (shorter data zero-extended); false when the value is missing, not binary,
// empty or longer than 8 bytes.
bool ReadTime(CRegHelper& key, const wchar_t* name, ULONGLONG* value);
bool IsTimePresent(CRegHelper& key, const wchar_t* name);
BOOL WriteTime(CRegHelper& key, const wchar_t* name, const FILETIME& time);
// "LastUpdate" and "LastUpdateAction" with the same time.
BOOL WriteUpdateTimes(CRegHelper& key, const FILETIME& time);
// The status a failed download leaves in the cache at `keyPath`: 4 when its "LastUpdate" is
// present, else 3.
WeatherStatus FailureStatus(const wchar_t* keyPath);
// Writes "Status" of the cache at `keyPath`.
BOOL WriteStatus(const wchar_t* keyPath, WeatherStatus status);
// A failed download's "Status" by the rule above; the status written.
WeatherStatus WriteFailureStatus(const wchar_t* keyPath);
// Without a data connection: 3 when "LastUpdate" reads as zero, else 4 (also when it cannot be
// read at all); the status written.
WeatherStatus WriteNoConnectionStatus(const wchar_t* keyPath);
// "Status", or false when it is missing or not a DWORD.
bool ReadStatus(const wchar_t* keyPath, DWORD* status);
}  // namespace weather

// One download's result for one place, in the order the cache is written.
struct PlaceForecast {
    CStr currentTemp;
    CStr icon;
    ForecastDay days[weather::kForecastDays];

    void Empty();
};

// The cities' cache. A slot is "in use" when its key exists and holds a DWORD
// "CurrentCountryIndex" below 10; that index is the city's place in the user's list.
class CityWeatherCache {
public:
    // "\SOFTWARE\Qor\Pelara2D\Weather\<slot>" and its day key "...\<slot>\Forecast<d>".
    static bool SlotPath(int slot, CStr& path);
    static bool DayPath(int slot, int day, CStr& path);
    // The single-place day key "\SOFTWARE\Qor\Pelara2D\Weather\Forecast<d>".
    static bool SinglePlaceDayPath(int day, CStr& path);

    // Opens an existing slot without creating it; false when it does not exist.
    static bool OpenSlot(int slot, CRegHelper& key);
    // The list position of the city in the slot; false when the slot is not in use.
    static bool GetSlotPosition(int slot, int* position);
    // The slot whose city sits at `position`, or -1.
    static int FindSlotAt(int position);

    // Rewrites one city: "CurrentTemp" and "Icon" of the slot, the four values of each of the five
    // days (empty texts for days the answer lacked); when `isCurrentCity`, "LastUpdate" and
    // "LastUpdateAction" of the \Weather key; then the slot's own two times. S_OK, or E_FAIL at the
    // first write that fails (the values written before it stay).
    static HRESULT WriteCity(int slot, const PlaceForecast& forecast, bool isCurrentCity);
    // The single-place form: "CurrentTemp" and "Icon" of the \Weather key, its five day keys (the
    // first that fails ends them), then its two times.
    static HRESULT WriteSinglePlace(const PlaceForecast& forecast);

    // Reads one slot back, converting temperatures when `celsius`; a missing day key is skipped.
    // E_FAIL at the first value that cannot be read, keeping what was read before.
    static HRESULT ReadCity(int slot, bool celsius, PlaceForecast& forecast);
    static HRESULT ReadSinglePlace(bool celsius, PlaceForecast& forecast);

    static BOOL WriteStatus(WeatherStatus status) {
        return weather::WriteStatus(weather::kWeatherKey, status);
    }
    static WeatherStatus WriteFailureStatus() { return weather::WriteFailureStatus(weather::kWeatherKey); }
};

// The home clock's cache, values of the home tab's key and its "Forecast0" day key.
class HomeWeatherCache {
public:
    static constexpr const wchar_t* kDayKey = L"\\SOFTWARE\\Qor\\Pelara2D\\Home\\Forecast0";

    // Place names of the phone's position; empty names are not written.
    struct Place {
        CStr adminCity;
        CStr localCity;
        CStr countryName;
        CStr countryCode;
    };

    // "CurrentTemp", "Icon", the non-empty place names, the day-0 key, then the two times; day 0
    // of `forecast` is the answer's day 1. S_OK or E_FAIL at the first write that fails.
    static HRESULT Write(const PlaceForecast& forecast, const Place& place);
    // Reads the current values and day 0 back, converting temperatures when `celsius`.
    static HRESULT Read(bool celsius, PlaceForecast& forecast, Place& place);

    static BOOL WriteStatus(WeatherStatus status) { return weather::WriteStatus(weather::kHomeKey, status); }
    static WeatherStatus WriteFailureStatus() { return weather::WriteFailureStatus(weather::kHomeKey); }
};
