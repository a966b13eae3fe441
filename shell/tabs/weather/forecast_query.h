// ForecastQuery: what the forecast service (Accuweather) and the home clock's fetcher
// (CurrentWeather) share: the data-connection thread, the time-out thread that stops a query
// running longer than "ConnectionTimeout", the internet handles, the answer buffer and DOM
// document of a download, and the steps that fetch, check and read one answer of the forecast
// partner.
//
// Threads. The user-interface thread starts downloads (under the object's lock); the workers
// report through the registry cache, "Status" last, and by messages posted to the shell's main
// window. A stop (time-out or destruction) wakes every wait of the query thread and closes the
// internet handle, which ends a request or read blocked on it; the query thread then ends by
// itself and writes the failure. A query thread that has not ended 120 seconds after a time-out
// is terminated. The connection thread reaches the object only through a shared state that the
// destructor detaches, so it may outlive the object inside the connection manager.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "base/cstr.h"
#include "base/locks.h"
#include "handset/msxml_http.h"
#include "handset/wininet.h"
#include "tabs/weather/weather_cache.h"

namespace weather {

// The forecast partner's URL up to the query's own part: the scheme and host of "PartnerHost"
// ("http://" when it names none), `path`, "?ac=" and the access code. False (traced) when the
// partner settings are missing. `forTrace` puts stars in place of the access code.
bool PartnerUrl(const wchar_t* path, CStr& url, bool forTrace = false);

// The answer checks of the partner's format, on the received bytes.
inline constexpr char kAnswerHeader[] = "<?xml version=\"1.0\" encoding=\"latin1\" ?>";
inline constexpr size_t kAnswerHeaderBytes = 40;
inline constexpr char kAnswerEnd[] = "</weather>";
bool HasAnswerHeader(const char* bytes, size_t length);
bool HasAnswerEnd(const char* bytes, size_t length);
// Overwrites with spaces the value after the first `location name="`, up to the next quote or the
// end of the bytes.
void BlankPlaceName(char* bytes, size_t length);

}  // namespace weather

class ForecastQuery {
public:
    struct Kind {
        const wchar_t* cacheKey;  // the cache whose "Status" the download writes
        UINT connectedMessage;    // posted when the connection thread ends
        const wchar_t* name;      // in traces
    };

    explicit ForecastQuery(const Kind& kind);
    ForecastQuery(const ForecastQuery&) = delete;
    ForecastQuery& operator=(const ForecastQuery&) = delete;
    // Stops the download, waits for the query and time-out threads (terminating one that does
    // not end) and releases everything.
    ~ForecastQuery();

    // Where the messages go; the shell's main window when none is set.
    void SetNotifyWindow(HWND window) { notifyWindow_ = window; }
    HWND NotifyWindow() const;

    bool IsConnecting() const { return connecting_.load(); }
    bool IsQuerying() const { return querying_.load(); }
    // Waits until the download started last has ended; false when it has not within the time.
    bool WaitForQueryEnd(DWORD milliseconds) const {
        return WaitForSingleObject(doneEvent_, milliseconds) == WAIT_OBJECT_0;
    }
    DWORD ConnectionTimeoutSeconds() const { return timeoutSeconds_; }

    HRESULT InitXmlDocument();
    void ReleaseXMLHTTP();
    void ReleaseInternetHandle();
    void FreeAnswerBuffer();
    void ResetQueryFlags();

    // The connection thread's report: the "exists" mark goes and the connected message is posted.
    void OnConnectedNotify(bool connected);
    // The time-out thread's handling of a query still running after "ConnectionTimeout".
    void OnWeatherTimeout();

protected:
    // How a fetch or a read went: the place failed (the next one may still work) or the whole
    // download must end.
    enum class Outcome { Ok, PlaceFailed, DownloadFailed };

    // Starts the connection thread; false when it could not be made.
    bool StartConnectionThread();
    // Starts the query thread (and, with `timeout`, the time-out thread), each suspended, then
    // resumes them; false when the query thread could not be made.
    bool StartQueryThreads(LPTHREAD_START_ROUTINE query, int queryPriority, bool timeout);
    // The end of a query, on the query thread: releases the connection and everything the
    // download held, then marks the query ended (a new download is accepted from here on).
    void FinishQuery();

    // The proxy decision and the internet handle (direct or through the operator's proxy).
    // DownloadFailed when no handle could be opened or a stop is requested.
    Outcome OpenInternet(bool usingProxy);
    // One request: the connection checks, the request, the read loop, the header, the place-name
    // blanking, the end marker and the loading of the document.
    Outcome FetchAnswer(const wchar_t* url);
    // The checks of received bytes and the loading of the document from them.
    Outcome LoadAnswerBytes(const char* bytes, size_t length);
    // The current values and the days of the loaded answer into `forecast`; the first day that
    // fails ends the days with its error.
    HRESULT ReadCurrent(PlaceForecast& forecast);
    HRESULT ReadDays(PlaceForecast& forecast, int count);
    // Removes any cached copy of the URL.
    void RemoveCachedCopy(const wchar_t* url);

    bool StopRequested() const { return stop_.load(); }
    // A wait that a stop ends early; false when stopped.
    bool PauseUnlessStopped(DWORD milliseconds);
    void RequestStop();
    // Closes the URL handle of the current request.
    void CloseUrlHandle();
    // Keeps the XML HTTP request of a single-place download, which a stop aborts.
    void SetXmlHttp(IXMLHTTPRequest* request);

    const Kind kind_;
    HANDLE timeoutThread_ = nullptr;
    HANDLE queryThread_ = nullptr;
    HANDLE connectionThread_ = nullptr;
    PlaceForecast forecast_;
    CStr locationCode_;
    CMclCritSec lock_;
    IXMLHTTPRequest* xmlHttp_ = nullptr;
    IXMLDOMDocument* document_ = nullptr;
    IXMLDOMNode* dayNode_ = nullptr;
    DWORD timeoutSeconds_ = 15;
    int mode_ = 0;

private:
    static DWORD WINAPI WeatherTimeoutThread(LPVOID query);
    void RunTimeoutThread();
    // Closes the internet handle from another thread; the requests on it end with it.
    void AbortTransfers();
    Outcome LoadAnswer();
    // Waits for a thread of ours that has ended or is ending, and closes its handle.
    static void Join(HANDLE& thread, DWORD milliseconds);

    struct ConnectionState;
    std::shared_ptr<ConnectionState> connection_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> connecting_{false};
    std::atomic<bool> querying_{false};
    HANDLE stopEvent_ = nullptr;  // set with the stop request
    HANDLE doneEvent_ = nullptr;  // set when the query has finished
    HANDLE quitEvent_ = nullptr;  // set by the destructor
    HWND notifyWindow_ = nullptr;
    bool proxyMode_ = false;
    // The handles, swapped under this lock and closed outside it.
    std::mutex handleLock_;
    HINTERNET internet_ = nullptr;
    HINTERNET url_ = nullptr;
    char* answer_ = nullptr;
    size_t answerCapacity_ = 0;
    size_t answerLength_ = 0;
};
