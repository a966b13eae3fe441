// CurrentWeather: the home clock's weather fetcher. It finds the phone's position and place names
// through the geo service, asks the forecast partner's location search for that position and
// writes the home weather cache ("Status" last). Built as the forecast service is; its message to
// the shell's main window is 2231 (lParam 1 when a data connection exists or was made).
#pragma once

#include "tabs/home/location.h"
#include "tabs/weather/forecast_query.h"

class CurrentWeather : public ForecastQuery {
public:
    CurrentWeather();

    // Loads the last local city of the automatic time zone; true.
    bool InitAutoTimeZone();
    // Asks for a data connection ("Status" 1). With one already there it posts 2231 at once and
    // returns 1; else it starts the connection thread and returns 0. Nothing while one runs.
    int OnCreateConnection();
    // Starts the position's download (mode 0): 0, or E_FAIL without a data connection ("Status" 4
    // or 3). Other modes start nothing. `first` and `second` are only traced.
    HRESULT Refresh(int mode, int first = 0, int second = 0);
    // The end of a download, on its query thread; asks for a time-zone update when allowed.
    void OnRefreshComplete();

    // The rule of WeatherSettings::IsUsingProxyByReg with this class's trace.
    static bool IsUsingProxyByReg();
    bool UpdateAutoTimeZoneIfNecessary();
    void SetAutoTimeZoneAllowed(bool allowed) { timeZoneAllowed_ = allowed ? 1 : 0; }
    bool IsAutoTimeZoneAllowed() const { return timeZoneAllowed_ != 0; }

    static DWORD WINAPI WeatherQueryThread_Use_WinInet(LPVOID fetcher);
    // The position and its names in the device language into the members; 0 or E_FAIL.
    HRESULT WeatherQueryThread_Use_WinInet_UpdateGeoCode();

private:
    void RunQuery();

    CAutoTimeZoneMgr timeZone_;
    BYTE timeZoneAllowed_ = 1;
    double longitude_ = 0.0;
    double latitude_ = 0.0;
    HomeWeatherCache::Place place_;
};
