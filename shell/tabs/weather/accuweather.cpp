/*
 * Downloads forecasts on background threads, stores them in the registry cache and reads them back
 * for display. Refresh checks the connection and starts one of two query threads: mode 0 walks the
 * city slots over WinInet, another mode fetches one place through XML HTTP. Either thread fills
 * forecast_, hands it to CityWeatherCache, writes the final status and then calls
 * OnRefreshComplete. The cache readers fill the same forecast_, so a reader and a download share
 * that state. The lock is held while a thread is being started, not while it runs.
 */
#include "tabs/weather/accuweather.h"

#include "base/connection_mgr.h"
#include "base/device_state.h"
#include "base/reg_helper.h"
#include "base/trace.h"
#include "base/weather_settings.h"
#include "base/xml_dom.h"
#include "handset/msxml_http.h"

namespace {

// What the shared base gets for this service: the registry key of the cache, the message for the
// end of the connection thread, and the service's name.
constexpr ForecastQuery::Kind kAccuweather = {weather::kWeatherKey, WM_WEATHER_CONNECTED, L"Accuweather"};
constexpr wchar_t kForecastPath[] = L"/widget/qor/forecast-data_v3.asp";
// The escape buffer: 259 characters and the terminator.
constexpr DWORD kEscapedChars = 260;
// A single-place answer without the current temperature is asked for again after this pause.
constexpr DWORD kRetryPauseMs = 3000;

}  // namespace

Accuweather::Accuweather() : ForecastQuery(kAccuweather) {}

HRESULT Accuweather::OnCreateConnection() {
    // A first look without the lock, so that a caller does not wait while work is under way. The
    // test is repeated under the lock, because another thread may have started one in between.
    if (IsConnecting() || IsQuerying()) {
        DebugTrace(L"QorHome Accuweather::OnCreateConnection() End 1");
        return S_OK;
    }
    CAutoLock hold(lock_.GetCritSec());
    if (IsConnecting() || IsQuerying()) {
        DebugTrace(L"QorHome Accuweather::OnCreateConnection() End 2");
        return S_OK;
    }
    ResetQueryFlags();
    // Written before the thread is started, so that a failed start replaces this status with the
    // failure and not the other way round.
    CityWeatherCache::WriteStatus(WeatherDownloading);
    if (!StartConnectionThread()) CityWeatherCache::WriteFailureStatus();
    return S_OK;
}

HRESULT Accuweather::Refresh(int mode) {
    // Only a running query turns the call away; unlike OnCreateConnection, a connection attempt in
    // progress does not. The check is made again under the lock.
    if (IsQuerying()) {
        DebugTrace(L"QorHome Accuweather::Refresh() end");
        return S_OK;
    }
    CAutoLock hold(lock_.GetCritSec());
    if (IsQuerying()) {
        DebugTrace(L"QorHome Accuweather::Refresh() Weather query thread still in progress");
        return S_OK;
    }
    mode_ = mode;
    if (!IsDeviceConnected()) {
        weather::WriteNoConnectionStatus(weather::kWeatherKey);
        return E_FAIL;
    }
    bool started;
    if (mode == 0) {
        // The DOM document is prepared here, on the caller's thread, before the query thread
        // exists. A failure is just traced and the download is started all the same.
        if (FAILED(InitXmlDocument())) DebugTrace(L"QorHome Accuweather::InitXmlDocument failed");
        started = StartQueryThreads(WeatherQueryThread_Use_WinInet, THREAD_PRIORITY_LOWEST, true);
    } else {
        started = StartQueryThreads(WeatherQueryThread, THREAD_PRIORITY_LOWEST, false);
    }
    // A thread that did not start shows in the cache's status alone; the result is still S_OK, so
    // callers have to look at the status.
    if (!started) CityWeatherCache::WriteFailureStatus();
    return S_OK;
}

void Accuweather::OnRefreshComplete() {
    FinishQuery();
}

// Slot numbers and list positions differ, so the slots are searched for the one whose
// "CurrentCountryIndex" equals the position. The result refers to locationCode_, which the next
// call may change; empty the member first when an old code must not pass for a match.
const CStr& Accuweather::GetCityLocationCode(int position) {
    for (int slot = 0; slot < weather::kCitySlots; ++slot) {
        CRegHelper key;
        CStr path;
        if (!CityWeatherCache::SlotPath(slot, path)) continue;
        // RegOpenKeyExW does not create keys, so this probe passes over slots that do not exist
        // before the helper is given their path.
        HKEY probe = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.GetBuffer(), 0, KEY_READ, &probe) != ERROR_SUCCESS)
            continue;
        RegCloseKey(probe);
        if (!key.Open(HKEY_LOCAL_MACHINE, path.GetBuffer())) {
            DebugTrace(L"QorHome Accuweather::GetCityLocationCode() slot %d cannot be opened", slot);
            continue;
        }
        int index = -1;
        // Both values must be there: a slot with the right index but no "LocationCode" does not
        // end the search, and later slots are still tried.
        if (key.QueryInt(L"CurrentCountryIndex", &index) && index == position &&
            key.QueryCStr(L"LocationCode", locationCode_))
            break;
    }
    return locationCode_;
}

// ---------------------------------------------------------------------------------------------
// The multi-city download

DWORD WINAPI Accuweather::WeatherQueryThread_Use_WinInet(LPVOID service) {
    // The thread works on the object it was given, so the service has to outlive it.
    if (service == nullptr) return 0;
    static_cast<Accuweather*>(service)->RunMultiCityQuery();
    return 0;
}

void Accuweather::RunMultiCityQuery() {
    HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    WeatherSettings settings;
    bool addCity = settings.GetIsAddCity();
    int total = settings.GetTotalCountryValue();
    // Numbers the messages for written cities from 1. With three slots of which the second fails,
    // the window gets 1 and 2, so the number is a count and not a slot.
    WPARAM written = 1;
    // The download fails when it ends early, when any city it tried failed, or when it wrote none.
    bool ended = false;
    bool anyFailed = false;
    int cities = 0;
    CStr fixed, traced;
    CRegHelper key;
    if (!key.Open(HKEY_LOCAL_MACHINE, weather::kWeatherKey)) {
        ended = true;
    } else {
        settings.Load();
        // The address is built twice: `fixed` is the one requested, `traced` is the form that goes
        // into the debug trace. If either cannot be built, the loop below does not run.
        ended = OpenInternet(WeatherSettings::IsUsingProxyByReg()) != Outcome::Ok ||
                !weather::PartnerUrl(kForecastPath, fixed) ||
                !weather::PartnerUrl(kForecastPath, traced, true);
    }
    for (int slot = 0; !ended && slot < weather::kCitySlots; ++slot) {
        if (StopRequested()) {
            DebugTrace(L"QorHome WinInt QueryThread(): Exit query thread");
            ended = true;
            break;
        }
        int position = -1;
        // An unused slot is skipped without counting as a failure, and so are the slots ruled out
        // by the next two tests.
        if (!CityWeatherCache::GetSlotPosition(slot, &position)) continue;
        // While a city is being added, the current one alone is downloaded and the others keep
        // their cached values.
        if (addCity && position != settings.GetCurrentCountryNum()) continue;
        // Positions count from 0: with a total of 3, a slot holding position 3 is left over from a
        // longer list and is skipped.
        if (position >= settings.GetTotalCountryValue()) continue;

        // A slot without a code of its own takes the settings' code, never the previous city's.
        locationCode_.Empty();
        GetCityLocationCode(position);
        const CStr& code = locationCode_.IsEmpty() ? settings.LocationCodeText() : locationCode_;
        if (code.IsEmpty()) {
            DebugTrace(L"QorHome WinInt QueryThread(): slot %d has no location code", slot);
            anyFailed = true;
            continue;
        }
        DebugTrace(L"QorHome WinInt QueryThread(): CoInternetParseUrl start !!!");
        wchar_t escaped[kEscapedChars];
        DWORD escapedLength = 0;
        CStr url;
        // A code that cannot be escaped costs this city alone; the loop goes on, but the download
        // as a whole then ends as failed.
        if (FAILED(CoInternetParseUrl(code.GetBuffer(), PARSE_ESCAPE,
                                      URL_ESCAPE_UNSAFE | URL_ESCAPE_SEGMENT_ONLY, escaped, kEscapedChars,
                                      &escapedLength, 0)) ||
            !url.Format(L"%s&locCode=%s", fixed.GetBuffer(), escaped)) {
            DebugTrace(L"QorHome WinInt QueryThread(): slot %d: the location code cannot be escaped", slot);
            anyFailed = true;
            continue;
        }
        DebugTrace(L"QorHome Accuweather URL %s&locCode=%s", traced.GetBuffer(), escaped);
        // Removed before the request, so that an earlier cached answer is not taken for a new one.
        RemoveCachedCopy(url.GetBuffer());

        // Emptied for each city, or values missing from this answer would be filled with those of
        // the city before.
        forecast_.Empty();
        Outcome fetched = FetchAnswer(url.GetBuffer());
        // A failed download ends the whole run, since the next city would use the same connection.
        // Another bad outcome fails this city and the loop goes on.
        if (fetched == Outcome::DownloadFailed) {
            ended = true;
            break;
        }
        HRESULT result = fetched == Outcome::Ok ? ReadCurrent(forecast_) : E_FAIL;
        if (SUCCEEDED(result)) {
            // Days the answer lacks are written empty.
            HRESULT days = ReadDays(forecast_, weather::kForecastDays);
            // The city is written even when some days could not be read. The result of ReadDays is
            // put aside and becomes the city's result after the write, so an incomplete city still
            // counts as failed.
            result =
                CityWeatherCache::WriteCity(slot, forecast_, position == settings.GetCurrentCountryNum());
            if (SUCCEEDED(result)) {
                ++cities;
                if (total > 1) PostMessageW(NotifyWindow(), WM_WEATHER_CITY_DONE, written++, 0);
                result = days;
            }
        }
        if (FAILED(result)) {
            DebugTrace(L"QorHome WinInt QueryThread(): slot %d failed (0x%x)", slot, unsigned(result));
            anyFailed = true;
        }
        CloseUrlHandle();
    }
    // The break after a failed download skips the close at the end of the loop body, so the handle
    // is closed here as well.
    CloseUrlHandle();
    // One bad city is enough for a failure: with three cities and one failed, two are freshly
    // written, yet the status is not WeatherDone.
    if (!ended && !anyFailed && cities > 0) {
        CityWeatherCache::WriteStatus(WeatherDone);
        DebugTrace(L"QorHome WinInt QueryThread(): Query weather data from vendor complete !!!");
    } else if (CityWeatherCache::WriteFailureStatus() == WeatherFailedCached) {
        DebugTrace(
            L"QorHome WinInt QueryThread(): Query weather data from vendor failed and use cache data !!!");
    } else {
        DebugTrace(L"QorHome WinInt QueryThread(): Query weather data from vendor failed !!!");
    }
    // Called after the final status is written, so whoever sees the query finished also finds its
    // result.
    OnRefreshComplete();
    DebugTrace(L"QorHome WinInt QueryThread(): Query weather data from vendor final End!!!");
    if (SUCCEEDED(com)) CoUninitialize();
}

// ---------------------------------------------------------------------------------------------
// Readers of the cache

HRESULT Accuweather::OpenCacheForReading(bool* celsius) {
    // The gate both readers pass through. It sets the Celsius flag first, then demands a
    // "LastUpdate" that is present and not zero; a zero time means there is no usable cache.
    WeatherSettings settings;
    settings.Load();
    *celsius = settings.IsCelsius();
    CRegHelper key;
    ULONGLONG last = 0;
    if (!key.Open(HKEY_LOCAL_MACHINE, weather::kWeatherKey) || !weather::ReadTime(key, L"LastUpdate", &last))
        return E_FAIL;
    if (last == 0) {
        DebugTrace(L"QorHome Accuweather::Load() End");
        return E_FAIL;
    }
    return S_OK;
}

HRESULT Accuweather::Load() {
    bool celsius = false;
    if (FAILED(OpenCacheForReading(&celsius))) return E_FAIL;
    // Reads the single-place form of the cache, the one that RunSinglePlaceQuery writes;
    // LoadLocationData reads the slots of the multi-city download.
    if (FAILED(CityWeatherCache::ReadSinglePlace(celsius, forecast_))) return E_FAIL;
    DebugTrace(L"QorHome Accuweather::Load() End");
    return S_OK;
}

HRESULT Accuweather::LoadLocationData() {
    bool celsius = false;
    if (FAILED(OpenCacheForReading(&celsius))) return E_FAIL;
    WeatherSettings settings;
    int slot = settings.GetCurrentCountryNum();
    if (slot >= weather::kCitySlots) {
        DebugTrace(L"QorHome Accuweather::GetCurrentCountryNum() failed");
        return E_FAIL;
    }
    CRegHelper key;
    // With a negative number or a slot that cannot be opened the result is S_OK and forecast_
    // keeps what it held. Success therefore does not prove that new values were read.
    if (slot < 0 || !CityWeatherCache::OpenSlot(slot, key)) {
        DebugTrace(L"QorHome Accuweather::LoadLocationData() End");
        return S_OK;
    }
    return CityWeatherCache::ReadCity(slot, celsius, forecast_);
}

HRESULT Accuweather::ClearTimestamp() {
    CRegHelper key;
    const BYTE zero[8] = {};
    // Zeroing the time is enough to make Load and LoadLocationData fail until a time is written
    // again; the cached values themselves stay in place.
    if (key.Open(HKEY_LOCAL_MACHINE, weather::kWeatherKey)) key.SetBinary(L"LastUpdate", zero, sizeof zero);
    return S_OK;
}

void Accuweather::SetQueryThreadPriority(int priority) {
    DWORD code = 0;
    // The handle may still be held after its thread has ended, so the exit code is asked first.
    if (queryThread_ != nullptr && GetExitCodeThread(queryThread_, &code) && code == STILL_ACTIVE)
        SetThreadPriority(queryThread_, priority);
}

// ---------------------------------------------------------------------------------------------
// The single-place download

DWORD WINAPI Accuweather::WeatherQueryThread(LPVOID service) {
    if (service == nullptr) return 1;
    return static_cast<Accuweather*>(service)->RunSinglePlaceQuery();
}

DWORD Accuweather::RunSinglePlaceQuery() {
    CRegHelper key;
    // Without the key no status is written, but the query must still be marked as finished, or
    // later Refresh calls would be turned away.
    if (!key.Open(HKEY_LOCAL_MACHINE, weather::kWeatherKey)) {
        OnRefreshComplete();
        return 1;
    }
    HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    WeatherSettings settings;
    settings.Load();
    DebugTrace(L"QorHome WeatherQueryThread(): wSettings.Load() succeeds");
    CStr fixed, traced, url;
    // The code goes into the address as it is stored.
    bool failed = settings.LocationCodeText().IsEmpty() || !weather::PartnerUrl(kForecastPath, fixed) ||
                  !weather::PartnerUrl(kForecastPath, traced, true) ||
                  !url.Format(L"%s&locCode=%s", fixed.GetBuffer(), settings.LocationCodeText().GetBuffer());
    // The chain above stops at the first failure, so url is complete whenever this block is
    // entered.
    if (!failed) {
        DebugTrace(L"QorHome Accuweather URL %s&locCode=%s", traced.GetBuffer(),
                   settings.LocationCodeText().GetBuffer());
        RemoveCachedCopy(url.GetBuffer());
        forecast_.Empty();
        failed = FAILED(RequestSinglePlace(url.GetBuffer()));
    }
    if (!failed) {
        // The days read are written, also when a later one failed.
        if (FAILED(ReadDays(forecast_, weather::kForecastDays))) failed = true;
        if (FAILED(CityWeatherCache::WriteSinglePlace(forecast_))) failed = true;
    }
    if (failed) {
        CityWeatherCache::WriteFailureStatus();
    } else {
        CityWeatherCache::WriteStatus(WeatherDone);
    }
    OnRefreshComplete();
    if (SUCCEEDED(com)) CoUninitialize();
    return 0;
}

// Makes at most two attempts, each with a request object of its own. Just an answer without the
// current temperature leads to the second; a failed connection, request or status returns at once.
// On success document_ stays loaded, because the caller reads the days from it.
HRESULT Accuweather::RequestSinglePlace(const wchar_t* url) {
    for (int attempt = 0;; ++attempt) {
        if (!IsDeviceConnected()) return E_FAIL;
        ConnectionMgr& manager = ConnectionMgr::Instance();
        // The manager's status is checked only when it holds a connection itself; otherwise the
        // device's being connected is enough.
        if (manager.IsConnected()) {
            DWORD status = manager.GetStatus();
            DebugTrace(L"QorHome ConnectionMg::CheckStatus = %d", int(status));
            if (status != CONNMGR_STATUS_CONNECTED) return E_FAIL;
        }
        IXMLHTTPRequest* request = nullptr;
        HRESULT hr = CoCreateInstance(CLSID_XMLHTTPRequest, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IXMLHTTPRequest, reinterpret_cast<void**>(&request));
        if (FAILED(hr) || request == nullptr) return E_FAIL;
        DebugTrace(L"QorHome WeatherQueryThread(): CoCreateInstance(IID_IXMLHTTPRequest) succeeds");
        SetXmlHttp(request);
        if (StopRequested()) return E_FAIL;
        BSTR method = SysAllocString(L"GET");
        BSTR address = SysAllocString(url);
        VARIANT async, user, password;
        VariantInit(&async);
        // A zero for async makes the request synchronous: send returns when the answer is there,
        // so the status can be read right after it.
        async.vt = VT_I2;
        async.iVal = 0;
        VariantInit(&user);
        user.vt = VT_BSTR;
        user.bstrVal = SysAllocString(L"");
        VariantInit(&password);
        password.vt = VT_BSTR;
        password.bstrVal = SysAllocString(L"");
        hr = request->open(method, address, async, user, password);
        DebugTrace(L"QorHome m_pXMLHttp->open hr = %x", unsigned(hr));
        // The strings and variants are released before the result of open is looked at, so the
        // failure path does not leak them.
        SysFreeString(method);
        SysFreeString(address);
        VariantClear(&user);
        VariantClear(&password);
        if (FAILED(hr)) {
            DebugTrace(L"QorHome WeatherQueryThread(): open() failed !!!");
            ReleaseXMLHTTP();
            return E_FAIL;
        }
        VARIANT body;
        VariantInit(&body);
        hr = request->send(body);
        DebugTrace(L"QorHome m_pXMLHttp->send hr = %x", unsigned(hr));
        if (FAILED(hr)) {
            DebugTrace(L"QorHome WeatherQueryThread(): send() failed !!!");
            ReleaseXMLHTTP();
            return E_FAIL;
        }
        LONG status = 0;
        IDispatch* response = nullptr;
        // The order matters: the body is asked for only after status 200. QueryInterface gives
        // document_ a reference of its own, which is why the response can be released afterwards.
        if (FAILED(request->get_status(&status)) || status != 200 ||
            FAILED(request->get_responseXML(&response)) || response == nullptr ||
            FAILED(response->QueryInterface(IID_IXMLDOMDocument, reinterpret_cast<void**>(&document_)))) {
            DebugTrace(L"QorHome WeatherQueryThread(): answer status %d", int(status));
            if (response != nullptr) response->Release();
            ReleaseXMLHTTP();
            return E_FAIL;
        }
        response->Release();
        if (SUCCEEDED(
                XmlGetSingleNodeAttribute(document_, L"weather/current/temp", L"f", forecast_.currentTemp)))
            break;
        DebugTrace(L"QorHome WeatherQueryThread(): XmlSelectNodeAttribute failed !!");
        ReleaseXMLHTTP();
        if (attempt > 0) return E_FAIL;
        DebugTrace(L"QorHome WeatherQueryThread(): XmlSelectNodeAttribute failed Retry!!");
        if (!PauseUnlessStopped(kRetryPauseMs)) return E_FAIL;
        // The incomplete answer may have been cached by the first attempt; left there, it could be
        // served again to the second.
        RemoveCachedCopy(url);
    }
    // The temperature was stored by the test that ended the loop, so the icon is the one current
    // value left to read.
    return XmlGetSingleNodeAttribute(document_, L"weather/current/condition", L"icon", forecast_.icon);
}
