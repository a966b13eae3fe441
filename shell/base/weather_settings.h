// WeatherSettings: the weather subsystem's settings under HKLM\SOFTWARE\Qor\Pelara2D\Weather\Settings.
// An instance is short-lived: construct it on the stack, Load or read what is needed, drop it.
// Setters store the member and write at once. The static readers open the key themselves; the
// connection manager uses them too, so the class lives in the base.
#pragma once

#include <windows.h>

#include "base/cstr.h"
#include "base/reg_helper.h"

class WeatherSettings {
public:
    static constexpr const wchar_t* kKey = L"\\SOFTWARE\\Qor\\Pelara2D\\Weather\\Settings";

    // Defaults, and the key opened (created when missing).
    WeatherSettings();
    WeatherSettings(const WeatherSettings&) = delete;
    WeatherSettings& operator=(const WeatherSettings&) = delete;

    // The flags, texts and numbers the weather tab works from; missing values and values of
    // another kind keep the member. Returns 0.
    HRESULT Load();

    bool SetAutoDownload(bool on);
    bool SetRoamDownload(bool on);
    bool SetCelsius(bool on);
    bool SetIsAddCity(bool on);
    bool SetBootUp(bool on);
    bool SetLocation(const wchar_t* text);
    bool SetLocationCode(const wchar_t* text);
    bool SetUpdateCmd(const wchar_t* text);
    bool SetAutoUpdateInterval(int hours);
    bool SetTotalCountryValue(int count);
    bool SetCurrentCountryIndex(int position);
    bool SetSelectedLocation(int value);
    bool SetCityIndex(int record);

    // Read the registry now.
    bool GetIsAddCity();
    bool GetBootUp();
    // "CurrentCountryIndex"; -1 when missing.
    int GetCurrentCountryNum();
    int GetSelectedLocation();
    int GetTotalCountryValue();
    const CStr& GetLocation();
    const CStr& GetLocationCode();
    // "HighPos" or "LowPos" cut to size - 1 characters; a missing value leaves the buffer as it was.
    bool GetHighPos(wchar_t* buffer, UINT size);
    bool GetLowPos(wchar_t* buffer, UINT size);

    // The members as last loaded or set, without reading.
    bool GetAutoDownload() const { return autoDownload_ != 0; }
    bool GetRoamDownload() const { return roamDownload_ != 0; }
    bool IsCelsius() const { return celsius_ != 0; }
    bool IsAddCity() const { return isAddCity_ != 0; }
    const CStr& LocationText() const { return location_; }
    const CStr& LocationCodeText() const { return locationCode_; }
    const CStr& UpdateCmdText() const { return updateCmd_; }
    int AutoUpdateInterval() const { return autoUpdateInterval_; }
    int CurrentCountryIndex() const { return currentCountryIndex_; }
    int TotalCountryValue() const { return totalCountryValue_; }
    int CityIndex() const { return cityIndex_; }

    // False only when "UsingProxy" exists as a DWORD and is 0; traced.
    static bool IsUsingProxyByReg();
    // The same rule without the trace, for readers that trace in their own words.
    static bool ReadUsingProxy();
    // "UsingSocket" as a DWORD; 0 when missing or of another type.
    static DWORD IsUsingSocketByReg();
    // "ConnectSetOrder", comma-separated decimal numbers, into order[0..count-1]; entries it does
    // not give keep what the caller put there. True in every case.
    static BOOL GetConnectSetOrder(int* order, int count);
    // "ConnectionTimeout" in seconds; 15 when missing or of another type.
    static DWORD GetConnectionTimeout();
    // The forecast partner: "PartnerHost" (a host, host:port, or an address with http:// or
    // https://) and "AccessCode". Both come with the device's registry; false when missing,
    // empty or of another type.
    static bool GetPartnerHost(CStr& host);
    static bool GetAccessCode(CStr& code);

private:
    bool WriteFlag(const wchar_t* name, BYTE* member, bool on);
    bool WriteNumber(const wchar_t* name, int* member, int value);
    bool WriteText(const wchar_t* name, CStr* member, const wchar_t* text);
    bool ReadPos(const wchar_t* name, wchar_t* buffer, UINT size);

    CRegHelper key_;
    BYTE autoDownload_ = 1;
    BYTE roamDownload_ = 0;
    BYTE celsius_ = 0;
    BYTE isAddCity_ = 0;
    CStr location_;
    CStr locationCode_;
    CStr updateCmd_;
    int autoUpdateInterval_ = 3;
    int currentCountryIndex_ = 0;
    int totalCountryValue_ = 0;
    int selectedLocation_ = 0;
    int cityIndex_ = 0;
};
