/*
 * Runs a weather download on a worker thread, with a second thread that limits its time and
 * another that can set up the data connection beforehand. A derived class starts the pair with
 * StartQueryThreads; its query routine then uses OpenInternet, FetchAnswer and the read methods,
 * and must finish with FinishQuery. Network handles and the XMLHTTP request are shared under
 * handleLock_, because a stop takes them away from another thread to break a blocking call.
 * stopEvent_ ends the query's pauses, while doneEvent_ and quitEvent_ release the time-out thread.
 */
#include "tabs/weather/forecast_query.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "base/connection_mgr.h"
#include "base/device_state.h"
#include "base/trace.h"
#include "base/weather_settings.h"
#include "base/xml_dom.h"
#include "frame/frame_control.h"

namespace {

// The first size of the answer buffer; a longer answer makes FetchAnswer enlarge it.
constexpr size_t kAnswerStartBytes = 10240;
constexpr DWORD kReadChunk = 512;
// After a time-out the stopped query has these two minutes to end by itself before its thread is
// terminated.
constexpr DWORD kTerminateGraceMs = 120000;
// How long the destructor waits for a stopped thread before it terminates it.
constexpr DWORD kDestroyWaitMs = 10000;
constexpr DWORD kConnectSeconds = 30;
constexpr DWORD kConnectPasses = 2;

// The length travels with the pointer, so a search stays within the given bytes and does not
// depend on a terminator.
std::string_view Bytes(const char* bytes, size_t length) {
    return std::string_view(bytes, length);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The partner's URL and the answer checks

namespace weather {

// Adds the scheme when the setting has none and drops its trailing slashes: "host//" with path
// "/a" gives http, then "host/a?ac=" and the code. False, with `url` unset, when either setting is
// missing.
bool PartnerUrl(const wchar_t* path, CStr& url, bool forTrace) {
    CStr host, code;
    if (!WeatherSettings::GetPartnerHost(host) || !WeatherSettings::GetAccessCode(code)) {
        DebugTrace(L"QorHome forecast partner: \"PartnerHost\" or \"AccessCode\" missing in the settings");
        return false;
    }
    const wchar_t* text = host.GetBuffer();
    bool scheme = _wcsnicmp(text, L"http://", 7) == 0 || _wcsnicmp(text, L"https://", 8) == 0;
    // A trailing slash of the setting would double the path's own.
    size_t length = wcslen(text);
    while (length > 0 && text[length - 1] == L'/') --length;
    CStr base;
    // The precision in %.*s cuts the host at the length found above without changing the setting's
    // text.
    if (!base.Format(L"%s%.*s", scheme ? L"" : L"http://", int(length), text)) return false;
    // Eight asterisks whatever the code's length, so the trace does not reveal that either.
    return url.Format(L"%s%s?ac=%s", base.GetBuffer(), path, forTrace ? L"********" : code.GetBuffer()) !=
           FALSE;
}

bool HasAnswerHeader(const char* bytes, size_t length) {
    // The length is tested first, so memcmp cannot read past the end of a short answer.
    return length >= kAnswerHeaderBytes && memcmp(bytes, kAnswerHeader, kAnswerHeaderBytes) == 0;
}

bool HasAnswerEnd(const char* bytes, size_t length) {
    // The mark may stand anywhere in the range, so bytes that follow it do no harm.
    return Bytes(bytes, length).find(kAnswerEnd) != std::string_view::npos;
}

// Overwrites the first location name with blanks up to its closing quote, so "Rome" becomes four
// blanks and the other bytes keep their places. Without a closing quote everything after the
// name's start is blanked, including an end mark there.
void BlankPlaceName(char* bytes, size_t length) {
    constexpr std::string_view kMark = "location name=\"";
    size_t at = Bytes(bytes, length).find(kMark);
    if (at == std::string_view::npos) return;
    for (size_t i = at + kMark.size(); i < length && bytes[i] != '"'; ++i) bytes[i] = ' ';
}

}  // namespace weather

// ---------------------------------------------------------------------------------------------
// Life of the object

// What the connection thread may reach: the owner while it lives.
struct ForecastQuery::ConnectionState {
    // Guards `owner` and `mode`. The connection thread holds it for as long as it uses the owner,
    // so the owner cannot vanish in the middle of a call.
    std::mutex lock;
    ForecastQuery* owner = nullptr;
    int mode = 0;
    HANDLE wake = nullptr;  // ends the pause after connecting early

    // Runs when the last reference goes, so the event outlives whichever of the owner and the
    // connection thread ends first.
    ~ConnectionState() {
        if (wake != nullptr) CloseHandle(wake);
    }
};

ForecastQuery::ForecastQuery(const Kind& kind)
    : kind_(kind), connection_(std::make_shared<ConnectionState>()) {
    timeoutSeconds_ = WeatherSettings::GetConnectionTimeout();
    // All of these events are manual-reset: once set they stay set for every waiter, until
    // ResetEvent starts a new round.
    stopEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    doneEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    quitEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    connection_->owner = this;
    connection_->wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

ForecastQuery::~ForecastQuery() {
    {
        // Waits for a notification in progress; once the owner is null the connection thread no
        // longer touches this object.
        std::lock_guard<std::mutex> hold(connection_->lock);
        connection_->owner = nullptr;
    }
    // Three signals for three threads: `wake` ends the connection thread's pause, quitEvent_ the
    // time-out thread, and RequestStop the query.
    SetEvent(connection_->wake);
    SetEvent(quitEvent_);
    RequestStop();
    for (HANDLE* thread : {&queryThread_, &timeoutThread_}) {
        if (*thread == nullptr) continue;
        // Each worker has up to 10 seconds of its own, so two stuck threads can hold the
        // destructor for 20.
        if (WaitForSingleObject(*thread, kDestroyWaitMs) != WAIT_OBJECT_0) {
            DebugTrace(L"QorHome %s: a worker did not stop, terminated", kind_.name);
            TerminateThread(*thread, 2);
        }
        CloseHandle(*thread);
        *thread = nullptr;
    }
    // The connection thread holds its own reference to the shared state.
    if (connectionThread_ != nullptr) CloseHandle(connectionThread_);
    // Left until after the loop, because the workers use these resources until they end.
    ReleaseXMLHTTP();
    ReleaseInternetHandle();
    FreeAnswerBuffer();
    for (HANDLE event : {stopEvent_, doneEvent_, quitEvent_})
        if (event != nullptr) CloseHandle(event);
}

// A window set explicitly goes first, then the current frame's; null when there is neither.
HWND ForecastQuery::NotifyWindow() const {
    if (notifyWindow_ != nullptr) return notifyWindow_;
    FrameControl* frame = FrameControl::Current();
    return frame != nullptr ? frame->GetWindow() : nullptr;
}

// The handle is closed whether or not the thread ended in time. With 0 this merely lets go of the
// handle, and a thread still running goes on.
void ForecastQuery::Join(HANDLE& thread, DWORD milliseconds) {
    if (thread == nullptr) return;
    WaitForSingleObject(thread, milliseconds);
    CloseHandle(thread);
    thread = nullptr;
}

HRESULT ForecastQuery::InitXmlDocument() {
    // A document left from an earlier call is used again, so repeated calls neither leak nor
    // replace it.
    if (document_ != nullptr) return S_OK;
    return CreateXmlDocument(FALSE, &document_);
}

void ForecastQuery::ReleaseXMLHTTP() {
    // The node is a member so that it can be released here even when ReadDays was cut off halfway.
    if (dayNode_ != nullptr) dayNode_->Release();
    dayNode_ = nullptr;
    if (document_ != nullptr) document_->Release();
    document_ = nullptr;
    SetXmlHttp(nullptr);
}

// Takes over the caller's reference; null just drops the old request. The Release happens outside
// the lock, so foreign code does not run while it is held.
void ForecastQuery::SetXmlHttp(IXMLHTTPRequest* request) {
    IXMLHTTPRequest* old;
    {
        std::lock_guard<std::mutex> hold(handleLock_);
        old = xmlHttp_;
        xmlHttp_ = request;
    }
    if (old != nullptr) old->Release();
}

// The members are emptied under the lock and the copies closed after it, so two threads calling
// this cannot close the same handle twice.
void ForecastQuery::ReleaseInternetHandle() {
    HINTERNET url, internet;
    {
        std::lock_guard<std::mutex> hold(handleLock_);
        url = url_;
        internet = internet_;
        url_ = internet_ = nullptr;
    }
    if (url != nullptr) InternetCloseHandle(url);
    if (internet != nullptr) InternetCloseHandle(internet);
}

// Closing the root makes a WinINet call that is blocked on another thread return with an error,
// which is how a stop reaches a query waiting for the network.
void ForecastQuery::AbortTransfers() {
    HINTERNET internet;
    {
        std::lock_guard<std::mutex> hold(handleLock_);
        internet = internet_;
        // Closing the root closes the request on it: neither is closed again.
        url_ = internet_ = nullptr;
    }
    if (internet != nullptr) InternetCloseHandle(internet);
}

// Ends the current request but keeps the root, so another URL can be opened on the same session.
void ForecastQuery::CloseUrlHandle() {
    HINTERNET url;
    {
        std::lock_guard<std::mutex> hold(handleLock_);
        url = url_;
        url_ = nullptr;
    }
    if (url != nullptr) InternetCloseHandle(url);
}

void ForecastQuery::FreeAnswerBuffer() {
    free(answer_);
    answer_ = nullptr;
    answerCapacity_ = answerLength_ = 0;
}

void ForecastQuery::ResetQueryFlags() {
    stop_ = false;
    ResetEvent(stopEvent_);
}

void ForecastQuery::RequestStop() {
    // Set before the handles are closed, so a worker whose call fails because of the closing
    // already finds the stop requested.
    stop_ = true;
    SetEvent(stopEvent_);
    AbortTransfers();
    IXMLHTTPRequest* request;
    {
        std::lock_guard<std::mutex> hold(handleLock_);
        request = xmlHttp_;
        // The extra reference keeps the request alive during abort, even if SetXmlHttp replaces it
        // meanwhile; abort itself then runs without the lock.
        if (request != nullptr) request->AddRef();
    }
    if (request != nullptr) {
        request->abort();
        request->Release();
    }
}

bool ForecastQuery::PauseUnlessStopped(DWORD milliseconds) {
    // True only when the full time has passed; a stop asked for before or during the pause gives
    // false at once.
    return WaitForSingleObject(stopEvent_, milliseconds) == WAIT_TIMEOUT;
}

// ---------------------------------------------------------------------------------------------
// The connection thread

bool ForecastQuery::StartConnectionThread() {
    // Closes the old handle without waiting for the thread: it has reported its result by the time
    // a new start is allowed, and it keeps its own reference to the shared state.
    Join(connectionThread_, 0);
    {
        std::lock_guard<std::mutex> hold(connection_->lock);
        connection_->mode = mode_;
    }
    ResetEvent(connection_->wake);
    // The thread receives its own shared pointer on the heap, so the state survives even if this
    // object is destroyed while the thread is connecting.
    auto* state = new (std::nothrow) std::shared_ptr<ConnectionState>(connection_);
    if (state == nullptr) return false;
    connecting_ = true;
    auto thread = [](LPVOID parameter) -> DWORD {
        // Takes ownership of that heap copy. It is declared before the locks below and so is
        // destroyed after them: the mutex is released before the state can go.
        std::unique_ptr<std::shared_ptr<ConnectionState>> held(
            static_cast<std::shared_ptr<ConnectionState>*>(parameter));
        ConnectionState& state = **held;
        ConnectionMgr& manager = ConnectionMgr::Instance();
        manager.Disconnect();
        bool connected = SUCCEEDED(manager.Connect(kConnectSeconds, kConnectPasses));
        if (!connected) {
            DebugTrace(L"QorHome CreateConnection 3G/GPRS connecting.... connect fail");
        } else {
            // Mode 0 pauses for 3 seconds and other modes for 40. The lock is dropped before the
            // pause, or the destructor would have to sit it out.
            int mode;
            {
                std::lock_guard<std::mutex> hold(state.lock);
                mode = state.mode;
            }
            // Lets the new link settle before the first request.
            WaitForSingleObject(state.wake, mode != 0 ? 40000 : 3000);
        }
        // Held during the notification on purpose; the destructor takes the same lock before it
        // clears the owner.
        std::lock_guard<std::mutex> hold(state.lock);
        if (state.owner != nullptr) state.owner->OnConnectedNotify(connected);
        return 0;
    };
    // Created suspended, so the handle is stored before the thread runs. If creation fails, the
    // pointer copy still belongs to this method and is deleted here.
    connectionThread_ = CreateThread(nullptr, 0, thread, state, CREATE_SUSPENDED, nullptr);
    if (connectionThread_ == nullptr) {
        delete state;
        connecting_ = false;
        return false;
    }
    ResumeThread(connectionThread_);
    return true;
}

void ForecastQuery::OnConnectedNotify(bool connected) {
    // Cleared before the message is posted, so the window may ask for a new connection as soon as
    // it receives it.
    connecting_ = false;
    PostMessageW(NotifyWindow(), kind_.connectedMessage, 0, connected ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------
// Query and time-out threads

bool ForecastQuery::StartQueryThreads(LPTHREAD_START_ROUTINE query, int queryPriority, bool timeout) {
    // The previous download's threads have finished their work; they end at once.
    Join(queryThread_, INFINITE);
    // Makes sure that the old time-out thread cannot act on the download about to start.
    Join(timeoutThread_, INFINITE);
    // A stop asked of an earlier download does not reach this one.
    ResetQueryFlags();
    // The previous download left this set; without the reset the new time-out thread would return
    // at once and guard nothing.
    ResetEvent(doneEvent_);
    querying_ = true;
    // Suspended until its priority is set and the time-out thread has been created; both are then
    // released together.
    queryThread_ = CreateThread(nullptr, 0, query, this, CREATE_SUSPENDED, nullptr);
    if (queryThread_ == nullptr) {
        querying_ = false;
        return false;
    }
    SetThreadPriority(queryThread_, queryPriority);
    if (timeout) {
        timeoutThread_ = CreateThread(nullptr, 0, WeatherTimeoutThread, this, CREATE_SUSPENDED, nullptr);
        // If this thread cannot be created the download still runs, just without a time limit.
        if (timeoutThread_ != nullptr) SetThreadPriority(timeoutThread_, THREAD_PRIORITY_LOWEST);
    }
    ResumeThread(queryThread_);
    if (timeoutThread_ != nullptr) ResumeThread(timeoutThread_);
    return true;
}

DWORD WINAPI ForecastQuery::WeatherTimeoutThread(LPVOID query) {
    if (query == nullptr) return 0;
    static_cast<ForecastQuery*>(query)->RunTimeoutThread();
    return 0;
}

void ForecastQuery::RunTimeoutThread() {
    HANDLE waits[2] = {doneEvent_, quitEvent_};
    // The wait is in milliseconds, so a setting of 60 gives 60000. A finished query or the
    // destructor ends it early, and then there is nothing to do.
    if (WaitForMultipleObjects(2, waits, FALSE, timeoutSeconds_ * 1000) != WAIT_TIMEOUT) return;
    OnWeatherTimeout();
}

// Works in two steps: ask the query to stop and give it time to end in order, then terminate it
// and do its closing work here. A query that ends in the first step writes its own status, so this
// method writes none.
void ForecastQuery::OnWeatherTimeout() {
    DebugTrace(L"Pelara2D :OnWeatherTimeout() Query weather data from vendor failed !!!");
    RequestStop();
    HANDLE waits[2] = {doneEvent_, quitEvent_};
    // A stopped query ends by itself, writes its failure and releases the connection.
    if (WaitForMultipleObjects(2, waits, FALSE, kTerminateGraceMs) != WAIT_TIMEOUT) return;
    DebugTrace(L"QorHome WeatherTimeoutThread:: Weather query thread still in progress");
    weather::WriteFailureStatus(kind_.cacheKey);
    ConnectionMgr::Instance().Disconnect();
    // Ends the thread at its next platform call, so it writes nothing after this.
    TerminateThread(queryThread_, 0);
    // The terminated thread cannot reach FinishQuery, so the same resources are released here and
    // the object is ready for another download.
    ReleaseInternetHandle();
    ReleaseXMLHTTP();
    FreeAnswerBuffer();
    querying_ = false;
    SetEvent(doneEvent_);
}

// The last act of a query thread. The flag is cleared after everything is released, so a new
// download cannot meet the old one's handles; the event then lets the time-out thread go.
void ForecastQuery::FinishQuery() {
    ConnectionMgr::Instance().Disconnect();
    FreeAnswerBuffer();
    ReleaseInternetHandle();
    ReleaseXMLHTTP();
    querying_ = false;
    SetEvent(doneEvent_);
}

// ---------------------------------------------------------------------------------------------
// One request

ForecastQuery::Outcome ForecastQuery::OpenInternet(bool usingProxy) {
    proxyMode_ = false;
    ConnectionMgr& manager = ConnectionMgr::Instance();
    wchar_t proxy[256] = {};
    // The proxy needs all four conditions: proxy state 3, no desktop or Wi-Fi link, the caller's
    // wish, and a proxy text that could be copied. Otherwise the session is direct.
    if (manager.GetProxyState() == 3 && !IsConnectedDesktopOrWifi() && usingProxy &&
        manager.CopyProxyText(proxy, 256)) {
        DebugTrace(L"QorHome WinInt QueryThread(): Proxy:%s", proxy);
        ReleaseInternetHandle();
        HINTERNET opened = InternetOpenW(L"NetFetch", INTERNET_OPEN_TYPE_PROXY, proxy, nullptr, 0);
        std::lock_guard<std::mutex> hold(handleLock_);
        internet_ = opened;
        // Stays false when the proxy session could not be opened, and the direct session below is
        // tried instead.
        proxyMode_ = opened != nullptr;
    }
    if (StopRequested()) {
        DebugTrace(L"QorHome WinInt QueryThread(): Exit query thread");
        ReleaseInternetHandle();
        return Outcome::DownloadFailed;
    }
    if (!proxyMode_) {
        DebugTrace(L"QorHome WinInt QueryThread(): Proxy:NULL(%d)", int(manager.GetProxyState()));
        ReleaseInternetHandle();
        HINTERNET opened = InternetOpenW(L"NetFetch", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
        std::lock_guard<std::mutex> hold(handleLock_);
        internet_ = opened;
    }
    // Read again under the lock, since a stop on another thread may have taken the new handle away
    // already.
    bool opened;
    {
        std::lock_guard<std::mutex> hold(handleLock_);
        opened = internet_ != nullptr;
    }
    if (!opened) {
        DebugTrace(L"QorHome WinInt QueryThread(): InternetOpen() fail");
        DebugTrace(L"QorHome WinInt QueryThread(): Query weather data from vendor End!!!");
        return Outcome::DownloadFailed;
    }
    return Outcome::Ok;
}

void ForecastQuery::RemoveCachedCopy(const wchar_t* url) {
    // Having no cached entry is the ordinary case, so failure is neither traced nor reported.
    if (UnlockUrlCacheEntryFileW(url, 0) && DeleteUrlCacheEntryW(url))
        DebugTrace(L"QorHome WinInt QueryThread(): DeleteUrlCacheEntry succeeds");
}

// DownloadFailed stands for trouble beyond this one URL, such as no connection, a stop or no
// memory; PlaceFailed means that this request gave no usable answer. Success leaves the answer
// parsed in document_.
ForecastQuery::Outcome ForecastQuery::FetchAnswer(const wchar_t* url) {
    if (!IsDeviceConnected()) return Outcome::DownloadFailed;
    ConnectionMgr& manager = ConnectionMgr::Instance();
    // When the manager holds a connection, that one must also report itself connected; otherwise
    // the device check above is enough.
    if (manager.IsConnected()) {
        DWORD status = manager.GetStatus();
        DebugTrace(L"QorHome WinInt QueryThread(): ConnectionMg::CheckStatus = %d", int(status));
        if (status != CONNMGR_STATUS_CONNECTED) return Outcome::DownloadFailed;
    }

    CloseUrlHandle();
    HINTERNET internet;
    {
        std::lock_guard<std::mutex> hold(handleLock_);
        // Copied so that the long call below runs without the lock; a stop needs that lock to
        // close the root and break the call.
        internet = internet_;
    }
    if (internet == nullptr || StopRequested()) return Outcome::DownloadFailed;
    DWORD flags =
        proxyMode_ ? INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE : INTERNET_FLAG_NO_CACHE_WRITE;
    HINTERNET request = InternetOpenUrlW(internet, url, nullptr, 0, flags, 0);
    // Fetched directly after the open, before later calls can overwrite it.
    DWORD error = GetLastError();
    {
        std::lock_guard<std::mutex> hold(handleLock_);
        // A request opened while the root was being closed is closed here; the root took the
        // others with it.
        if (internet_ == internet) {
            url_ = request;
            request = nullptr;
        }
    }
    if (request != nullptr) InternetCloseHandle(request);
    HINTERNET answer;
    {
        std::lock_guard<std::mutex> hold(handleLock_);
        // Null both when the open failed and when a stop took the handles, which is why the stop
        // is tested first.
        answer = url_;
    }
    if (StopRequested()) {
        ReleaseInternetHandle();
        return Outcome::DownloadFailed;
    }
    if (answer == nullptr) {
        DebugTrace(L"QorHome WinInt QueryThread(): InternetOpenUrl(%d) fail", int(error));
        return Outcome::PlaceFailed;
    }

    DWORD available = 0;
    // Waits for the first data to arrive; zero bytes means an empty answer.
    if (!InternetQueryDataAvailable(answer, &available, 0, 0) || available == 0) {
        DebugTrace(L"QorHome XMLRequest InternetQueryDataAvailable() Failed(%d) !!!", int(GetLastError()));
        if (StopRequested()) return Outcome::DownloadFailed;
        return Outcome::PlaceFailed;
    }
    if (StopRequested()) {
        ReleaseInternetHandle();
        return Outcome::DownloadFailed;
    }

    FreeAnswerBuffer();
    answer_ = static_cast<char*>(calloc(kAnswerStartBytes, 1));
    if (answer_ == nullptr) {
        DebugTrace(L"QorHome malloc InternetQueryDataAvailable() memory Failed !!!");
        return Outcome::DownloadFailed;
    }
    answerCapacity_ = kAnswerStartBytes;
    char chunk[kReadChunk];
    for (;;) {
        DWORD read = 0;
        if (!InternetReadFile(answer, chunk, kReadChunk, &read) || read == 0) break;
        if (StopRequested()) {
            FreeAnswerBuffer();
            ReleaseInternetHandle();
            return Outcome::DownloadFailed;
        }
        // Equality already counts as full because of the terminator: with 9728 bytes held and 512
        // read, 10240 reaches the capacity and the buffer grows to 10241.
        if (answerLength_ + read >= answerCapacity_) {
            DebugTrace(L"QorHome WinInt QueryThread(): (dwTotalRead+dwRead) >= MALLOC_AVAILMEM");
            // Room for the bytes and the terminator.
            size_t capacity = answerLength_ + read + 1;
            char* grown = static_cast<char*>(realloc(answer_, capacity));
            // realloc leaves the old block valid on failure; answer_ still owns it and FinishQuery
            // frees it.
            if (grown == nullptr) return Outcome::DownloadFailed;
            answer_ = grown;
            answerCapacity_ = capacity;
        }
        memcpy(answer_ + answerLength_, chunk, read);
        // Steps back a little into the bytes already held, so an end mark split between two reads
        // is found without searching the whole answer each time.
        size_t searchFrom =
            answerLength_ > sizeof weather::kAnswerEnd ? answerLength_ - sizeof weather::kAnswerEnd : 0;
        answerLength_ += read;
        answer_[answerLength_] = '\0';
        if (weather::HasAnswerEnd(answer_ + searchFrom, answerLength_ - searchFrom)) {
            DebugTrace(L"QorHome WinInt QueryThread(): XML file ending");
            // Stops at the mark instead of waiting for the server to close. A transfer that breaks
            // off earlier also leaves the loop, and LoadAnswer rejects it for the missing mark.
            break;
        }
    }
    if (StopRequested()) return Outcome::DownloadFailed;
    return LoadAnswer();
}

// Feeds bytes already in memory through the same checks as a download. They are copied, and must
// not lie in answer_, which is freed first.
ForecastQuery::Outcome ForecastQuery::LoadAnswerBytes(const char* bytes, size_t length) {
    FreeAnswerBuffer();
    answer_ = static_cast<char*>(malloc(length + 1));
    if (answer_ == nullptr) return Outcome::DownloadFailed;
    memcpy(answer_, bytes, length);
    answer_[length] = '\0';
    answerCapacity_ = length + 1;
    answerLength_ = length;
    return LoadAnswer();
}

ForecastQuery::Outcome ForecastQuery::LoadAnswer() {
    if (!weather::HasAnswerHeader(answer_, answerLength_)) {
        DebugTrace(L"QorHome WinInt QueryThread(): XML header error");
        return Outcome::PlaceFailed;
    }
    // Goes before the end check, so an answer whose name has no closing quote has lost a later end
    // mark and is turned down there.
    weather::BlankPlaceName(answer_, answerLength_);
    if (!weather::HasAnswerEnd(answer_, answerLength_)) {
        DebugTrace(L"QorHome WinInt QueryThread(): XML file error");
        return Outcome::PlaceFailed;
    }
    if (document_ == nullptr) {
        DebugTrace(L"QorHome WinInt QueryThread(): %s m_pXmlDocument NULL !!!", kind_.name);
        return Outcome::DownloadFailed;
    }

    // The answer's text in the system code page, as the document's string.
    HRESULT hr = E_FAIL;
    // The first call just counts the characters and the second fills them in. The count has no
    // terminator in it, and SysAllocStringLen adds one.
    int chars = MultiByteToWideChar(CP_ACP, 0, answer_, int(answerLength_), nullptr, 0);
    BSTR text = chars > 0 ? SysAllocStringLen(nullptr, UINT(chars)) : nullptr;
    if (text != nullptr) {
        MultiByteToWideChar(CP_ACP, 0, answer_, int(answerLength_), text, chars);
        VARIANT_BOOL loaded = VARIANT_FALSE;
        try {
            hr = document_->loadXML(text, &loaded);
        } catch (...) {
            DebugTrace(L"QorHome WeatherQueryThread_Use_WinInet(): serious error");
            hr = E_FAIL;
        }
        // loadXML reports malformed text with S_FALSE, which FAILED would let through, so anything
        // but S_OK with `loaded` true becomes an error.
        if (hr != S_OK || loaded == VARIANT_FALSE) hr = E_FAIL;
        SysFreeString(text);
    }
    if (FAILED(hr)) {
        DebugTrace(L"QorHome WinInt QueryThread(): LoadXML faied !!!");
        return Outcome::PlaceFailed;
    }
    return Outcome::Ok;
}

// Stops at the first missing value; the temperature may therefore be filled in although the result
// is a failure.
HRESULT ForecastQuery::ReadCurrent(PlaceForecast& forecast) {
    HRESULT hr = XmlGetSingleNodeAttribute(document_, L"weather/current/temp", L"f", forecast.currentTemp);
    if (FAILED(hr)) return hr;
    return XmlGetSingleNodeAttribute(document_, L"weather/current/condition", L"icon", forecast.icon);
}

// `count` must not exceed the entries in forecast.days.
HRESULT ForecastQuery::ReadDays(PlaceForecast& forecast, int count) {
    for (int d = 0; d < count; ++d) {
        CStr xpath;
        // The answer numbers its days from 1 and the array from 0, so days[0] comes from number
        // '1'.
        xpath.Format(L"weather/forecast/day[@number='%d']", d + 1);
        ForecastDay& day = forecast.days[d];
        HRESULT hr = XmlSelectSingleNode(document_, xpath.GetBuffer(), &dayNode_);
        if (SUCCEEDED(hr)) hr = XmlGetSingleNodeText(dayNode_, L"name", day.dayCode);
        if (SUCCEEDED(hr)) hr = XmlGetSingleNodeAttribute(dayNode_, L"condition", L"icon", day.icon);
        if (SUCCEEDED(hr)) hr = XmlGetSingleNodeAttribute(dayNode_, L"high", L"f", day.high);
        if (SUCCEEDED(hr)) hr = XmlGetSingleNodeAttribute(dayNode_, L"low", L"f", day.low);
        // Released in every pass, since the next selection writes over the pointer.
        if (dayNode_ != nullptr) {
            dayNode_->Release();
            dayNode_ = nullptr;
        }
        if (FAILED(hr)) {
            // A half-read day is emptied, and the days before it are kept: if the third of four is
            // missing, days[0] and days[1] stay, days[2] is emptied and days[3] is not touched.
            day.Empty();
            return hr;
        }
        DebugTrace(L"QorHome Forecast %d DayCode=%s icon=%s high=%s low=%s", d, day.dayCode.GetBuffer(),
                   day.icon.GetBuffer(), day.high.GetBuffer(), day.low.GetBuffer());
    }
    return S_OK;
}
