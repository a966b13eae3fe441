// Accuweather: the forecast service of the weather tab. It downloads the forecasts of the user's
// cities from the forecast partner and rewrites the cities' registry cache; the tab reads only
// the registry back. Messages to the shell's main window: 2627 when the connection thread ends
// (lParam 1 when connected), 2629 after each city written when the list holds more than one.
//
// Mode 0 (the only one the tab uses) is the multi-city download over WinInet; any other mode
// downloads the single place named by the settings' "LocationCode" through MSXML's XML HTTP
// request into the single-place form of the cache.
#pragma once

#include "tabs/weather/forecast_query.h"

inline constexpr UINT WM_WEATHER_CONNECTED = 2627;
inline constexpr UINT WM_WEATHER_CITY_DONE = 2629;

class Accuweather : public ForecastQuery {
public:
    Accuweather();

    // Asks for a data connection ("Status" 1); nothing while a download runs. Returns 0.
    HRESULT OnCreateConnection();
    // Starts a download: 0 when started or refused because one runs; E_FAIL without a data
    // connection ("Status" 4 or 3).
    HRESULT Refresh(int mode);
    // The end of a download, on its query thread.
    void OnRefreshComplete();

    // The location code of the city at list position `position`; the member, unchanged when no
    // slot matched.
    const CStr& GetCityLocationCode(int position);

    // Readers of the cache into the members (temperatures converted when "Celsius" is set).
    HRESULT Load();
    HRESULT LoadLocationData();
    // Eight zero bytes as "LastUpdate" of \Weather.
    HRESULT ClearTimestamp();
    void SetQueryThreadPriority(int priority);

    const PlaceForecast& Forecast() const { return forecast_; }

    static DWORD WINAPI WeatherQueryThread_Use_WinInet(LPVOID service);
    static DWORD WINAPI WeatherQueryThread(LPVOID service);

private:
    void RunMultiCityQuery();
    DWORD RunSinglePlaceQuery();
    // Asks for the single place's answer into the document, once more after a pause when it lacks
    // the current temperature; then reads the current values.
    HRESULT RequestSinglePlace(const wchar_t* url);
    // Reads "LastUpdate" of \Weather, which must be present, and the settings' Celsius flag.
    HRESULT OpenCacheForReading(bool* celsius);
};
