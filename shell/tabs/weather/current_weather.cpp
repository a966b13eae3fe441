/*
 * Downloads the weather for the phone's own position and stores it, with a status, in the home
 * weather cache. OnCreateConnection brings up a data link if there is none, and Refresh then
 * starts the download on a worker thread. There RunQuery asks the geo service for position and
 * place names, builds the partner's URL from them, fetches and reads the answer, and writes the
 * cache before the status. Position and names travel between these steps in members. Each run that
 * Refresh starts has to end in OnRefreshComplete, because until then a further Refresh does
 * nothing.
 */
#include "tabs/weather/current_weather.h"

#include "base/device_state.h"
#include "base/reg_helper.h"
#include "base/trace.h"
#include "base/weather_settings.h"
#include "base/xml_dom.h"
#include "frame/messages.h"

namespace {

// The base class uses these as the key for a timed-out download's failure status, the message
// posted when a connection attempt ends, and the name in its traces.
constexpr ForecastQuery::Kind kCurrentWeather = {weather::kHomeKey, WM_HOME_WEATHER_QUERY, L"CurrentWeather"};
constexpr wchar_t kSearchPath[] = L"/widget/qor/lat-lon-search.asp";
// The geo service is asked up to this many times, this far apart, for each of its answers.
constexpr int kGeoTries = 12;
// Twelve tries have eleven pauses between them, so one answer adds at most about 2.2 seconds of
// waiting to the calls themselves.
constexpr DWORD kGeoPauseMs = 200;

}  // namespace

CurrentWeather::CurrentWeather() : ForecastQuery(kCurrentWeather) {}

bool CurrentWeather::InitAutoTimeZone() {
    timeZone_.LoadLocalCity();
    return true;
}

bool CurrentWeather::IsUsingProxyByReg() {
    bool usingProxy = WeatherSettings::ReadUsingProxy();
    DebugTrace(L"CurrentWeather::IsUsingProxyByReg()=%d", usingProxy ? 1 : 0);
    return usingProxy;
}

int CurrentWeather::OnCreateConnection() {
    // A quick test without the lock; it is repeated under the lock because another caller may have
    // started work in between.
    if (IsConnecting() || IsQuerying()) {
        DebugTrace(L"QorHome CurrentWeather::OnCreateConnection() End 1");
        return 0;
    }
    CAutoLock hold(lock_.GetCritSec());
    if (IsConnecting() || IsQuerying()) {
        DebugTrace(L"QorHome CurrentWeather::OnCreateConnection() End 2");
        return 0;
    }
    ResetQueryFlags();
    // Written before the branch, so both ways show a download under way; a thread that cannot
    // start replaces it with a failure.
    HomeWeatherCache::WriteStatus(WeatherDownloading);
    if (IsDeviceConnected()) {
        // The same message with the same lParam that the connection thread posts on success, so
        // the receiver needs one path for both cases.
        PostMessageW(NotifyWindow(), WM_HOME_WEATHER_QUERY, 0, 1);
        DebugTrace(L"QorHome CurrentWeather::OnCreateConnection() End 3");
        return 1;
    }
    if (!StartConnectionThread()) HomeWeatherCache::WriteFailureStatus();
    return 0;
}

HRESULT CurrentWeather::Refresh(int mode, int first, int second) {
    DebugTrace(L"QorHome CurrentWeather::Refresh(%d, %d, %d)", mode, first, second);
    if (IsQuerying()) return S_OK;
    CAutoLock hold(lock_.GetCritSec());
    if (IsQuerying()) return S_OK;
    // Kept even when the refresh then fails: the next connection thread takes its settling pause
    // from this mode, 3 seconds for 0 and 40 for others.
    mode_ = mode;
    if (!IsDeviceConnected()) {
        weather::WriteNoConnectionStatus(weather::kHomeKey);
        return E_FAIL;
    }
    if (mode != 0) return S_OK;
    // A failure here does not stop the start. LoadAnswer later finds no document and the download
    // ends as failed, with its status written in the usual way.
    if (FAILED(InitXmlDocument())) DebugTrace(L"QorHome CurrentWeather::InitXmlDocument failed");
    if (!StartQueryThreads(WeatherQueryThread_Use_WinInet, THREAD_PRIORITY_NORMAL, true))
        HomeWeatherCache::WriteFailureStatus();
    return S_OK;
}

void CurrentWeather::OnRefreshComplete() {
    // Asked before the query counts as ended, so a new download never meets this one's end.
    UpdateAutoTimeZoneIfNecessary();
    // Frees the document, buffer and network handles, so results must have been read and stored
    // before this point.
    FinishQuery();
}

// False without asking the time-zone manager when the geo service refused the position during this
// download.
bool CurrentWeather::UpdateAutoTimeZoneIfNecessary() {
    if (!timeZoneAllowed_) {
        DebugTrace(L"QorHome CurrentWeather::UpdateAutoTimeZoneIfNecessary(%d)", int(timeZoneAllowed_));
        return false;
    }
    return timeZone_.CallAutoTimeZoneIfNecessary();
}

// ---------------------------------------------------------------------------------------------
// The query thread

DWORD WINAPI CurrentWeather::WeatherQueryThread_Use_WinInet(LPVOID fetcher) {
    if (fetcher == nullptr) {
        DebugTrace(L"QorHome WinInt QueryThread(): Query weather data from vendor End 1!!!");
        return 0;
    }
    static_cast<CurrentWeather*>(fetcher)->RunQuery();
    return 0;
}

// The stages are chained in one condition, so the first that fails skips the rest and leaves
// `result` at E_FAIL. Whatever happens, control reaches the status and the clean-up at the bottom.
void CurrentWeather::RunQuery() {
    HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    HRESULT result = E_FAIL;
    CRegHelper key;
    // The URL is built twice: `fixed` carries the access code and goes to the server, `traced` has
    // asterisks in its place and goes to the trace.
    CStr fixed, traced, url;
    if (!key.Open(HKEY_LOCAL_MACHINE, weather::kHomeKey)) {
        DebugTrace(L"QorHome WinInt QueryThread(): Query weather data from vendor End 2 !!!");
    } else if (OpenInternet(IsUsingProxyByReg()) == Outcome::Ok &&
               SUCCEEDED(WeatherQueryThread_Use_WinInet_UpdateGeoCode()) &&
               weather::PartnerUrl(kSearchPath, fixed) && weather::PartnerUrl(kSearchPath, traced, true) &&
               url.Format(L"%s&lat=%f&lon=%f", fixed.GetBuffer(), latitude_, longitude_)) {
        // %f writes six decimals, so latitude 25.5 and longitude 121.25 end the URL with
        // "&lat=25.500000&lon=121.250000".
        DebugTrace(L"QorHome CurrentWeather URL %s&lat=%f&lon=%f", traced.GetBuffer(), latitude_, longitude_);
        // FetchAnswer asks for a forced reload only in proxy mode; on a direct connection a stored
        // copy could otherwise answer in place of the server.
        RemoveCachedCopy(url.GetBuffer());
        // Emptied before the fetch, so values of an earlier download cannot be stored under the
        // new place names.
        forecast_.Empty();
        DebugTrace(L"QorHome WinInt QueryThread(): CurrentWeather loadXML() Start");
        if (FetchAnswer(url.GetBuffer()) == Outcome::Ok) {
            result =
                XmlGetSingleNodeAttribute(document_, L"weather/current/temp", L"f", forecast_.currentTemp);
            if (FAILED(result)) {
                DebugTrace(
                    L"QorHome WinInt QueryThread(): XmlSelectNodeAttribute(weather/current/condition):f "
                    L"failed !!!");
            } else if (FAILED(result = XmlGetSingleNodeAttribute(document_, L"weather/current/condition",
                                                                 L"icon", forecast_.icon))) {
                DebugTrace(
                    L"QorHome WinInt QueryThread(): XmlSelectNodeAttribute(weather/current/condition):icon "
                    L"failed !!!");
            } else {
                result = ReadDays(forecast_, 1);
                if (FAILED(result))
                    DebugTrace(
                        L"QorHome WinInt QueryThread(): XmlSelectNodeAttribute(szForecastXpath) failed !!!");
                // The current values are kept also when day 1 is missing.
                HRESULT written = HomeWeatherCache::Write(forecast_, place_);
                // A failed cache write also makes the download fail, but it does not hide an
                // earlier read error.
                if (SUCCEEDED(result)) result = written;
            }
        }
        CloseUrlHandle();
    }
    CloseUrlHandle();
    if (SUCCEEDED(result)) {
        HomeWeatherCache::WriteStatus(WeatherDone);
        // No open key means there is no cache to fall back on, which is a different status from a
        // failed download with older data.
        DebugTrace(L"QorHome WinInt QueryThread(): Query weather data from vendor complete !!!");
    } else if (key.GetKey() == nullptr) {
        HomeWeatherCache::WriteStatus(WeatherFailed);
        DebugTrace(
            L"QorHome WeatherQueryThread(): Query weather data from vendor failed and no cache data !!!");
    } else if (HomeWeatherCache::WriteFailureStatus() == WeatherFailedCached) {
        DebugTrace(
            L"QorHome WinInt QueryThread(): Query weather data from vendor failed and use cache data !!!");
    } else {
        DebugTrace(L"QorHome WinInt QueryThread(): Query weather data from vendor failed !!!");
    }
    // Has to precede CoUninitialize, since it releases the XML document, a COM object.
    OnRefreshComplete();
    if (SUCCEEDED(com)) CoUninitialize();
}

HRESULT CurrentWeather::WeatherQueryThread_Use_WinInet_UpdateGeoCode() {
    // Each download starts with permission again; a refusal in an earlier one does not last.
    SetAutoTimeZoneAllowed(true);
    CSimpGeoServiceProxy geo;
    if (!geo.Init()) {
        DebugTrace(L"P2D CurrentWeather::WeatherQueryThread_Use_WinInet_UpdateGeoCode()-1");
        return E_FAIL;
    }
    bool keepTrying = true;
    bool found = false;
    int tries = 0;
    while (tries < kGeoTries && !found) {
        // The first try is made at once. A stop during a later pause leaves the loop with `found`
        // false and so fails the whole step.
        if (tries > 0 && !PauseUnlessStopped(kGeoPauseMs)) break;
        ++tries;
        found = geo.GetNetworkLongLat(&longitude_, &latitude_, &keepTrying);
        // The location terms were refused: asking again would not help, nor may the time zone follow.
        if (!keepTrying) {
            SetAutoTimeZoneAllowed(false);
            break;
        }
    }
    if (!found) {
        DebugTrace(L"P2D CurrentWeather::WeatherQueryThread_Use_WinInet_UpdateGeoCode(%d,%d)-2",
                   int(keepTrying), tries);
        return E_FAIL;
    }

    // The sizes must match the 64 and 8 passed to GetLocalName below.
    struct Names {
        wchar_t admin[64] = {}, local[64] = {}, code[8] = {}, country[64] = {};
    };
    // Repeats the name question as above; running out of tries and being stopped both give false.
    // A null language asks for the device's own.
    auto ask = [&](const wchar_t* language, Names& names) {
        for (int i = 0; i < kGeoTries; ++i) {
            if (i > 0 && !PauseUnlessStopped(kGeoPauseMs)) return false;
            if (geo.GetLocalName(language, longitude_, latitude_, names.admin, 64, names.local, 64,
                                 names.code, 8, names.country, 64))
                return true;
        }
        return false;
    };
    Names device, english;
    if (!ask(nullptr, device)) {
        DebugTrace(L"P2D CurrentWeather::WeatherQueryThread_Use_WinInet_UpdateGeoCode()-3");
        return E_FAIL;
    }
    place_.adminCity = device.admin;
    place_.localCity = device.local;
    place_.countryCode = device.code;
    place_.countryName = device.country;
    DebugTrace(L"P2D[CurrentWeather]CCode(%d)=%s,CName(%d)=%s", int(wcslen(device.code)), device.code,
               int(wcslen(device.country)), device.country);
    DebugTrace(L"P2D[CurrentWeather]AName(%d)=%s,LName(%d)=%s", int(wcslen(device.admin)), device.admin,
               int(wcslen(device.local)), device.local);
    if (!ask(L"en-us", english)) {
        DebugTrace(L"P2D CurrentWeather::WeatherQueryThread_Use_WinInet_UpdateGeoCode()-4");
        return E_FAIL;
    }
    // Reached only when both languages were answered, so the local and the English names are saved
    // together and for the same position.
    CLocationRegSetting::SaveLocReg(longitude_, latitude_, device.admin, device.local, device.code,
                                    device.country, english.admin, english.local, english.code,
                                    english.country);
    return S_OK;
}
