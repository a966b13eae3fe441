/*
 * Moves weather settings between registry values and cached members. Instance methods share key_,
 * opened in the constructor: Load fills most members, setters update a member and the registry
 * together, and the Get methods that query key_ bypass or refresh the cache. The static readers
 * open a key of their own for each call, so they need no instance and see the registry as it is at
 * that moment. Reads fall back to a default or to the value already held instead of reporting an
 * error, apart from the partner host and access code.
 */
#include "base/weather_settings.h"

#include "base/trace.h"

namespace {
// The order text is read into 127 characters and its NUL.
constexpr UINT kOrderChars = 128;
// "HighPos" and "LowPos" hold at most 63 characters.
constexpr UINT kPosChars = 64;
constexpr DWORD kDefaultTimeoutSeconds = 15;

// The query goes into a local first, so a failed read leaves the member at its default or last
// value. Load relies on this and ignores the result.
bool ReadFlag(CRegHelper& key, const wchar_t* name, BYTE* member) {
    bool on = false;
    if (!key.QueryBool(name, &on)) return false;
    *member = on ? 1 : 0;
    return true;
}

// Reads into a local value so that the caller's text is replaced only by a non-empty string. A
// false result covers a key that does not open, a missing value, an empty one and a failed copy
// alike.
bool ReadSettingText(const wchar_t* name, CStr& text) {
    CRegHelper reg;
    CStr value;
    if (!reg.Open(HKEY_LOCAL_MACHINE, WeatherSettings::kKey) || !reg.QueryCStr(name, value) ||
        value.IsEmpty())
        return false;
    return text.Assign(value) != FALSE;
}
}  // namespace

WeatherSettings::WeatherSettings() {
    key_.Open(HKEY_LOCAL_MACHINE, kKey);
}

// IsAddCity, SelectedLocation and CityIndex are not read here. After Load, IsAddCity() and
// CityIndex() still give the constructor defaults until a setter, or GetIsAddCity for the flag,
// changes them.
HRESULT WeatherSettings::Load() {
    ReadFlag(key_, L"AutoDownload", &autoDownload_);
    ReadFlag(key_, L"RoamDownload", &roamDownload_);
    ReadFlag(key_, L"Celsius", &celsius_);
    key_.QueryCStr(L"Location", location_);
    key_.QueryCStr(L"LocationCode", locationCode_);
    key_.QueryCStr(L"UpdateCmd", updateCmd_);
    key_.QueryInt(L"AutoUpdateInterval", &autoUpdateInterval_);
    key_.QueryInt(L"CurrentCountryIndex", &currentCountryIndex_);
    key_.QueryInt(L"TotalCountryValue", &totalCountryValue_);
    return S_OK;
}

// The member changes before the registry write, so after a false result the instance already holds
// the new value while the registry may not. A null member means the value has no cache, as with
// BootUp.
bool WeatherSettings::WriteFlag(const wchar_t* name, BYTE* member, bool on) {
    if (member != nullptr) *member = on ? 1 : 0;
    return key_.SetBool(name, on) != FALSE;
}

bool WeatherSettings::WriteNumber(const wchar_t* name, int* member, int value) {
    if (member != nullptr) *member = value;
    return key_.SetInt(name, value) != FALSE;
}

// Copies into the member first and writes from that copy. If the copy fails, the registry is not
// touched.
bool WeatherSettings::WriteText(const wchar_t* name, CStr* member, const wchar_t* text) {
    if (!member->Assign(text)) return false;
    return key_.SetString(name, member->IsNull() ? L"" : member->GetBuffer()) != FALSE;
}

bool WeatherSettings::SetAutoDownload(bool on) {
    return WriteFlag(L"AutoDownload", &autoDownload_, on);
}
bool WeatherSettings::SetRoamDownload(bool on) {
    return WriteFlag(L"RoamDownload", &roamDownload_, on);
}
bool WeatherSettings::SetCelsius(bool on) {
    return WriteFlag(L"Celsius", &celsius_, on);
}
bool WeatherSettings::SetIsAddCity(bool on) {
    return WriteFlag(L"IsAddCity", &isAddCity_, on);
}
bool WeatherSettings::SetBootUp(bool on) {
    return WriteFlag(L"BootUp", nullptr, on);
}
bool WeatherSettings::SetLocation(const wchar_t* text) {
    return WriteText(L"Location", &location_, text);
}
bool WeatherSettings::SetLocationCode(const wchar_t* text) {
    return WriteText(L"LocationCode", &locationCode_, text);
}
bool WeatherSettings::SetUpdateCmd(const wchar_t* text) {
    return WriteText(L"UpdateCmd", &updateCmd_, text);
}
bool WeatherSettings::SetAutoUpdateInterval(int hours) {
    return WriteNumber(L"AutoUpdateInterval", &autoUpdateInterval_, hours);
}
bool WeatherSettings::SetTotalCountryValue(int count) {
    return WriteNumber(L"TotalCountryValue", &totalCountryValue_, count);
}
bool WeatherSettings::SetCurrentCountryIndex(int position) {
    return WriteNumber(L"CurrentCountryIndex", &currentCountryIndex_, position);
}
bool WeatherSettings::SetSelectedLocation(int value) {
    return WriteNumber(L"SelectedLocation", &selectedLocation_, value);
}
bool WeatherSettings::SetCityIndex(int record) {
    return WriteNumber(L"CityIndex", &cityIndex_, record);
}

// Refreshes the cached flag as a side effect, so IsAddCity() agrees with it afterwards. When the
// value cannot be read, the cached flag is returned.
bool WeatherSettings::GetIsAddCity() {
    ReadFlag(key_, L"IsAddCity", &isAddCity_);
    return isAddCity_ != 0;
}

// Starts from true, so a device without the value counts as set.
bool WeatherSettings::GetBootUp() {
    bool on = true;
    key_.QueryBool(L"BootUp", &on);
    return on;
}

// Leaves currentCountryIndex_ alone. With no stored value this gives -1, whereas
// CurrentCountryIndex() on a fresh instance gives 0, so the two are not interchangeable.
int WeatherSettings::GetCurrentCountryNum() {
    int value = -1;
    key_.QueryInt(L"CurrentCountryIndex", &value);
    return value;
}

int WeatherSettings::GetSelectedLocation() {
    int value = 0;
    key_.QueryInt(L"SelectedLocation", &value);
    return value;
}

int WeatherSettings::GetTotalCountryValue() {
    int value = 0;
    key_.QueryInt(L"TotalCountryValue", &value);
    return value;
}

// The reference is to the member itself: it lives as long as this object, and its text changes
// with a later Load, SetLocation or GetLocation.
const CStr& WeatherSettings::GetLocation() {
    key_.QueryCStr(L"Location", location_);
    return location_;
}

const CStr& WeatherSettings::GetLocationCode() {
    key_.QueryCStr(L"LocationCode", locationCode_);
    return locationCode_;
}

bool WeatherSettings::ReadPos(const wchar_t* name, wchar_t* buffer, UINT size) {
    wchar_t text[kPosChars] = {};
    if (buffer == nullptr || size == 0 || !key_.QueryString(name, text, kPosChars)) return true;
    UINT n = 0;
    // The n + 1 < size test keeps one place for the terminator. With size 4 and "12345" the loop
    // stops at n = 3, giving "123" and a NUL; with size 1 only the NUL is written.
    for (; n + 1 < size && text[n] != L'\0'; ++n) buffer[n] = text[n];
    buffer[n] = L'\0';
    return true;
}

bool WeatherSettings::GetHighPos(wchar_t* buffer, UINT size) {
    return ReadPos(L"HighPos", buffer, size);
}

bool WeatherSettings::GetLowPos(wchar_t* buffer, UINT size) {
    return ReadPos(L"LowPos", buffer, size);
}

bool WeatherSettings::ReadUsingProxy() {
    CRegHelper reg;
    DWORD value = 1;
    // Both calls must succeed and the value must be 0 before the negation gives false; a failed
    // open or query therefore means the proxy is used.
    return !(reg.Open(HKEY_LOCAL_MACHINE, kKey) && reg.QueryDWORD(L"UsingProxy", &value) && value == 0);
}

bool WeatherSettings::IsUsingProxyByReg() {
    bool usingProxy = ReadUsingProxy();
    DebugTrace(L"WeatherSettings::IsUsingProxyByReg()=%d", usingProxy ? 1 : 0);
    return usingProxy;
}

// Returns the stored number unchanged, so a caller may see values other than 0 and 1.
DWORD WeatherSettings::IsUsingSocketByReg() {
    CRegHelper reg;
    DWORD value = 0;
    if (!reg.Open(HKEY_LOCAL_MACHINE, kKey) || !reg.QueryDWORD(L"UsingSocket", &value)) return 0;
    return value;
}

BOOL WeatherSettings::GetConnectSetOrder(int* order, int count) {
    CRegHelper reg;
    wchar_t text[kOrderChars] = {};
    if (order == nullptr || count <= 0 || !reg.Open(HKEY_LOCAL_MACHINE, kKey) ||
        !reg.QueryString(L"ConnectSetOrder", text, kOrderChars)) {
        return TRUE;
    }
    // Pieces as a tokenizer gives them: empty pieces between commas are skipped.
    const wchar_t* piece = text;
    // i advances only when a number is stored. "3,,1" with count 3 sets order[0] to 3 and order[1]
    // to 1, then the end of the text leaves order[2] as the caller set it.
    for (int i = 0; i < count;) {
        while (*piece == L',') ++piece;
        if (*piece == L'\0') break;
        // _wtol stops at the comma, so pieces need no copying. A piece that does not start with a
        // number gives 0 and still takes up an entry.
        order[i++] = _wtol(piece);
        while (*piece != L'\0' && *piece != L',') ++piece;
    }
    return TRUE;
}

// The default is in place before the query, so a failed open or read returns it. A stored 0 is
// passed on as 0, not replaced.
DWORD WeatherSettings::GetConnectionTimeout() {
    CRegHelper reg;
    DWORD seconds = kDefaultTimeoutSeconds;
    if (reg.Open(HKEY_LOCAL_MACHINE, kKey)) reg.QueryDWORD(L"ConnectionTimeout", &seconds);
    return seconds;
}

bool WeatherSettings::GetPartnerHost(CStr& host) {
    return ReadSettingText(L"PartnerHost", host);
}

bool WeatherSettings::GetAccessCode(CStr& code) {
    return ReadSettingText(L"AccessCode", code);
}
