/*
 * Runs downloads on a worker thread that turns WinInet's asynchronous calls back into a plain
 * sequence. SendRequest stores the request and either wakes the running worker or replaces it; the
 * worker connects once, then takes each request through Send, ReadContentInfo and Receive. WinInet
 * reports a finished operation to WinInetCallback, which records its error and sets asyncDone_,
 * the event WaitCompletion waits for. settingsLock_ guards what callers and worker share, while
 * the error code and the status callback have locks of their own. finished_ says that no worker
 * uses the object, and both a new worker and the destructor wait for it.
 */
#include "net_fetch.h"

#include <new>
#include <utility>

#include "DebLog.h"
#include "ciq_agent.h"
#include "handset/move_file.h"
#include "net_text.h"

#define NF_LOG(severity, ...) DEBLOG_MSG(DEBLOG_ZONE_NETFETCH, (severity), __VA_ARGS__)

namespace netfetch {
namespace {

// Serves as WinInet's timeouts, as the limit for each wait on a pending operation and as the limit
// of Cancel's wait.
constexpr DWORD kWaitMs = 30000;
constexpr size_t kMaxPostBuffer = 512000;
constexpr DWORD kGetFlags = 0x84080300;  // reload, no cache write, no cookies, no UI, pragma no-cache

// Texts longer than their buffers hold are refused rather than cut.
bool Fits(const wchar_t* text, size_t buffer) {
    // Strictly less leaves room for the terminator: 255 characters fit a buffer of 256. Null
    // counts as fitting, so callers decide themselves what null means.
    return !text || wcslen(text) < buffer;
}

bool EqualNoCase(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() && _wcsicmp(a.c_str(), b.c_str()) == 0;
}

}  // namespace

AsyncNetFetch::AsyncNetFetch() {
    // asyncDone_ resets itself, so one completion releases one wait. The other events stay as set
    // until reset by hand. finished_ starts set because there is no worker yet, which lets Cancel
    // and the first SendRequest pass without waiting.
    asyncDone_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    request_ = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    idle_ = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    finished_ = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    cancelled_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

// Must not run from a status callback: callbacks run on the worker, which would then wait for its
// own end. The same holds for a SendRequest that has to replace the worker.
AsyncNetFetch::~AsyncNetFetch() {
    Cancel();
    // The worker reads this object: it must be gone before the memory is.
    if (finished_) WaitForSingleObject(finished_, INFINITE);
    for (HANDLE event : {asyncDone_, request_, idle_, finished_, cancelled_})
        if (event) CloseHandle(event);
}

DWORD AsyncNetFetch::SetProxy(const wchar_t* proxy) {
    if (!Fits(proxy, 256)) return NETFETCH_E_BAD_ARGUMENT;
    std::lock_guard guard(settingsLock_);
    // Null leaves the earlier proxy in place. Connect reads the value, so it takes effect with the
    // next worker and not on a connection already open.
    if (proxy) proxy_ = proxy;
    return NETFETCH_OK;
}

DWORD AsyncNetFetch::SetHttpVersion(const wchar_t* version) {
    if (!Fits(version, 256)) return NETFETCH_E_BAD_ARGUMENT;
    std::lock_guard guard(settingsLock_);
    if (version) version_ = version;
    return NETFETCH_OK;
}

DWORD AsyncNetFetch::SetHttpOptions(DWORD option, const void* data, DWORD length) {
    if (!data || length == 0) return NETFETCH_E_BAD_ARGUMENT;
    std::lock_guard guard(settingsLock_);
    try {
        auto bytes = static_cast<const unsigned char*>(data);
        // The bytes are copied because the worker applies them later, in Connect, when the
        // caller's buffer may be gone.
        options_.push_back({option, std::vector<unsigned char>(bytes, bytes + length)});
    } catch (const std::bad_alloc&) {
        NF_LOG(DEBLOG_FATAL, L"[0x%08X] Allocate %u bytes Failed! ", GetCurrentThreadId(), length);
        return NETFETCH_E_OUT_OF_MEMORY;
    }
    return NETFETCH_OK;
}

DWORD AsyncNetFetch::AddRequestHeader(const wchar_t* header, DWORD length, DWORD modifiers) {
    if (!header || length == 0) return NETFETCH_E_BAD_ARGUMENT;
    std::lock_guard guard(settingsLock_);
    // length only has to be nonzero; the text is read up to its terminator.
    requestHeaders_.emplace_back(header, modifiers);
    return NETFETCH_OK;
}

DWORD AsyncNetFetch::AddPostArgument(const wchar_t* name, const wchar_t* value) {
    if (!name || !value) return NETFETCH_E_BAD_ARGUMENT;
    std::lock_guard guard(settingsLock_);
    // Arguments have to be added before SendRequest, as the worker may build the body as soon as
    // it is woken.
    postArguments_.emplace_back(name, value);
    return NETFETCH_OK;
}

DWORD AsyncNetFetch::SetStatusCallback(NetFetchStatusCallback callback, void* context) {
    // Report holds this lock during the call. Once this returns on another thread, the earlier
    // callback is no longer running and is not called again.
    std::lock_guard guard(callbackLock_);
    callback_ = callback;
    context_ = context;
    return NETFETCH_OK;
}

DWORD AsyncNetFetch::SendRequest(const wchar_t* url, const wchar_t* outputFile, DWORD method,
                                 const wchar_t* agent, BOOL keepAlive) {
    if (!url || !outputFile) return NETFETCH_E_BAD_ARGUMENT;
    UrlParts parts;
    if (!SplitUrl(url, &parts) || !Fits(outputFile, 260) || !Fits(agent, 256)) return NETFETCH_E_BAD_ARGUMENT;
    NF_LOG(DEBLOG_INFO, L"tzProtocol = %s, tzAddress = %s, tzURI = %s, Port = %u ", parts.protocol.c_str(),
           parts.host.c_str(), parts.path.c_str(), parts.port);
    std::wstring agentText = agent ? agent : L"";

    // Held to the end, so two callers cannot both find the old worker gone and start one each.
    std::lock_guard worker(workerLock_);
    {
        std::lock_guard guard(settingsLock_);
        path_ = parts.path;
        output_ = outputFile;
        method_ = method;
        keepAlive_ = keepAlive != FALSE;
        // Host, port and agent are fixed when the worker connects, so only a request that matches
        // all three can go over its connection. Another path on the same host is enough of a
        // match; another agent text is not.
        if (keepAlive && running_ && !cancel_ && port_ == parts.port && EqualNoCase(host_, parts.host) &&
            EqualNoCase(agent_, agentText)) {
            // The event is a flag and not a queue: a stored request the worker has not yet taken
            // is replaced by this one.
            SetEvent(request_);
            return NETFETCH_OK;
        }
    }
    // Cancel stops waiting after kWaitMs, hence the unlimited wait after it.
    Cancel();
    WaitForSingleObject(finished_, INFINITE);  // two workers never share the client
    {
        std::lock_guard guard(settingsLock_);
        agent_ = agentText;
        host_ = parts.host;
        port_ = parts.port;
        keepAlive_ = keepAlive != FALSE;
    }
    SetEvent(request_);
    // Cleared only now that the old worker is gone; earlier, it could miss the cancellation and
    // carry on.
    cancel_ = false;
    // Left set, this event would end each wait for a pending operation at once.
    ResetEvent(cancelled_);
    // Reset before the thread exists, so that a Cancel right after the start already has something
    // to wait for.
    ResetEvent(finished_);
    running_ = true;
    HANDLE thread = CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr);
    if (!thread) {
        running_ = false;
        // No thread will set it now, and without this the destructor would wait for ever.
        SetEvent(finished_);
        return NETFETCH_E_NO_RESOURCES;
    }
    // Closing the handle does not stop the thread; its end is signalled through finished_.
    CloseHandle(thread);
    return NETFETCH_OK;
}

DWORD AsyncNetFetch::Cancel() {
    // The flag is set before the events: a worker woken first could still read false and serve a
    // request. cancelled_ ends a wait for WinInet, request_ the wait for the next request. The
    // result is NETFETCH_OK even if the worker is still busy after kWaitMs.
    cancel_ = true;
    SetEvent(cancelled_);
    SetEvent(request_);
    WaitForSingleObject(finished_, kWaitMs);
    return NETFETCH_OK;
}

DWORD AsyncNetFetch::Close() {
    // A worker without keep-alive ends after its request, so closing after such a download gives
    // NETFETCH_E_NOT_RUNNING.
    if (!running_) return NETFETCH_E_NOT_RUNNING;
    std::lock_guard worker(workerLock_);
    Cancel();
    SetEvent(request_);
    keepAlive_ = false;
    return NETFETCH_OK;
}

DWORD AsyncNetFetch::GetResponseHeader(const wchar_t* name, wchar_t* buffer, DWORD* length) {
    if (!name || !length) return NETFETCH_E_BAD_ARGUMENT;
    std::lock_guard guard(settingsLock_);
    if (!responseArrived_) return NETFETCH_E_NO_RESPONSE;
    for (const auto& [header, value] : responseHeaders_) {
        // The name has to match exactly, case included, and the first of several equal names wins.
        if (header != name) continue;
        // The size counts the terminator: the value "12345" needs 6, so a length of 5 fails and
        // comes back as 6. A null buffer is a way to ask for the size.
        if (!buffer || *length < value.size() + 1) {
            *length = static_cast<DWORD>(value.size() + 1);
            return NETFETCH_E_OUT_OF_MEMORY;
        }
        wmemcpy(buffer, value.c_str(), value.size() + 1);
        return NETFETCH_OK;
    }
    return NETFETCH_E_HEADER_NOT_FOUND;
}

DWORD AsyncNetFetch::GetStatusCode(DWORD* status) {
    if (!status) return NETFETCH_E_BAD_ARGUMENT;
    std::lock_guard guard(settingsLock_);
    *status = statusCode_;
    // The code is written out in both cases; it is 0 from the start of a request until its status
    // has been read.
    return responseArrived_ ? NETFETCH_OK : NETFETCH_E_NO_RESPONSE;
}

DWORD AsyncNetFetch::GetErrorCode() {
    std::lock_guard guard(errorLock_);
    // This is the raw WinInet or system code, not the NetFetchError that the status callback
    // receives.
    return lastError_;
}

DWORD AsyncNetFetch::SetAppType(DWORD appType, DWORD) {
    // Used only in the metrics records, from the next one submitted.
    appType_ = appType;
    return NETFETCH_OK;
}

DWORD WINAPI AsyncNetFetch::ThreadProc(LPVOID self) {
    auto* client = static_cast<AsyncNetFetch*>(self);
    client->threadId_ = GetCurrentThreadId();
    client->WorkerMain();
    // Has to stay the last use of client: once the event is set, the destructor may free the
    // object.
    SetEvent(client->finished_);
    return 0;
}

DWORD AsyncNetFetch::WorkerMain() {
    SetLastErrorCode(0);
    running_ = true;
    ResetEvent(idle_);
    // The result is not needed here: if no connection was made, Send cannot open a request and
    // reports the error.
    Connect();
    do {
        WaitForSingleObject(request_, INFINITE);
        // Cancel sets request_ too, so waking up does not yet mean there is a request.
        if (cancel_) break;
        // Reset before serving, so a request that arrives meanwhile leaves the event set and gets
        // the next round.
        ResetEvent(request_);
        Serve();
        DiscardPartial();  // a request that ended before its body leaves no file behind
    } while (keepAlive_ && !cancel_);
    CloseHandles();
    Report(NETFETCH_STATUS_HANDLES_CLOSED, 0);
    handleState_ = 0;
    running_ = false;
    SetEvent(idle_);
    Report(NETFETCH_STATUS_WORKER_ENDED, 0);
    return 0;
}

void AsyncNetFetch::Serve() {
    bool post;
    DWORD method;
    std::wstring path;
    {
        std::lock_guard guard(settingsLock_);
        statusCode_ = 0;
        responseArrived_ = false;
        method = method_;
        path = path_;
        // Fixed for the whole request: a SendRequest during the download changes output_, but not
        // the file being written.
        target_ = output_;
        post = method == 1;
    }
    SetLastErrorCode(0);
    bool sent = Send(post);
    // Reported before the result is tested, so a request that failed to go out is counted as well.
    if (CIQAgent::IsEnabled())
        CIQAgent::Process().SubmitRequestMetrics(path.c_str(), requestSize_, ConnectionId(), method,
                                                 appType_);
    if (!sent) return;
    {
        std::lock_guard guard(settingsLock_);
        responseArrived_ = true;
    }
    DWORD contentLength = 0;
    // A status such as 404 stops here: the body is not read and the old target stays, but the
    // status and headers remain available to the caller.
    if (!ReadContentInfo(&contentLength)) {
        Report(NETFETCH_STATUS_ERROR, NETFETCH_E_SERVER_RESPONSE);
        return;
    }
    Receive(contentLength);
    // Follows Receive whether or not the body arrived whole. The size is the announced length plus
    // the headers, so 1000 and 200 give 1200, and without a Content-Length it is just the 200.
    if (CIQAgent::IsEnabled())
        CIQAgent::Process().SubmitResponseMetrics(path.c_str(), contentLength + headerLength_, ConnectionId(),
                                                  statusCode_, appType_);
}

void AsyncNetFetch::Report(DWORD status, DWORD value) {
    std::lock_guard guard(callbackLock_);
    // Runs on the worker's thread, so the download stands still until the callback returns.
    if (callback_) callback_(this, context_, status, value);
}

void AsyncNetFetch::SetLastErrorCode(DWORD error) {
    std::lock_guard guard(errorLock_);
    lastError_ = error;
}

void AsyncNetFetch::HandleError(DWORD error) {
    SetLastErrorCode(error);
    // Two codes result from one error: the raw one is kept for GetErrorCode, the mapped one goes
    // to the callback.
    DWORD client = MapWinInetError(error);
    NF_LOG(DEBLOG_ERROR, L"_HandleWinInetError() - ClientErr = 0x%u ", client);
    Report(NETFETCH_STATUS_ERROR, client);
}

bool AsyncNetFetch::WaitCompletion(DWORD timeoutMs) {
    HANDLE events[] = {asyncDone_, cancelled_};
    // False means cancelled or timed out, and callers look at cancel_ to tell which. If both
    // events are set, the lower index wins and the completion counts.
    return WaitForMultipleObjects(2, events, FALSE, timeoutMs) == WAIT_OBJECT_0;
}

bool AsyncNetFetch::Connect() {
    std::lock_guard guard(settingsLock_);
    responseHeaders_.clear();
    statusCode_ = 0;
    root_ =
        InternetOpenW(agent_.c_str(), proxy_.empty() ? INTERNET_OPEN_TYPE_DIRECT : INTERNET_OPEN_TYPE_PROXY,
                      proxy_.empty() ? nullptr : proxy_.c_str(), nullptr, INTERNET_FLAG_ASYNC);
    if (!root_) {
        HandleError(GetLastError());
        return false;
    }
    Report(NETFETCH_STATUS_INTERNET_OPENED, 0);
    DWORD timeout = kWaitMs;
    InternetSetOptionW(root_, INTERNET_OPTION_CONNECT_TIMEOUT, &timeout, sizeof timeout);
    // Has to precede InternetConnectW, because handles inherit the callback from the handle they
    // are made from.
    if (InternetSetStatusCallbackW(root_, WinInetCallback) == INTERNET_INVALID_STATUS_CALLBACK) {
        HandleError(GetLastError());
        return false;
    }
    handleState_ = 1;
    ResetEvent(asyncDone_);
    connection_ = InternetConnectW(
        root_, host_.c_str(), static_cast<INTERNET_PORT>(port_), nullptr, nullptr, INTERNET_SERVICE_HTTP,
        INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION, reinterpret_cast<DWORD_PTR>(this));
    if (!connection_) {
        DWORD error = GetLastError();
        // A last error of 0 would be recorded as success, so a timeout stands in for it.
        HandleError(error ? error : ERROR_INTERNET_TIMEOUT);
        return false;
    }
    Report(NETFETCH_STATUS_CONNECTED, 0);
    // Options from the caller take the place of the default send and receive timeouts, which are
    // set only when there are none. They apply to one connection and are then dropped.
    if (!options_.empty()) {
        for (Option& option : options_) {
            if (!InternetSetOptionW(connection_, option.number, option.data.data(),
                                    static_cast<DWORD>(option.data.size()))) {
                HandleError(GetLastError());
                options_.clear();
                return false;
            }
        }
        options_.clear();
    } else {
        InternetSetOptionW(connection_, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout);
        InternetSetOptionW(connection_, INTERNET_OPTION_SEND_TIMEOUT, &timeout, sizeof timeout);
    }
    Report(NETFETCH_STATUS_CONNECTION_READY, 0);
    return true;
}

bool AsyncNetFetch::Send(bool post) {
    // Held through the wait for the answer, so setters and getters that need this lock block until
    // then.
    std::lock_guard guard(settingsLock_);
    requestSize_ = 0;
    // The last three characters decide, case included and query too: "/a.jpg" asks for image/jpeg,
    // "/a.jpg?x=1" for XML. The size test keeps the subtraction from wrapping on a shorter path.
    const wchar_t* accept = path_.size() >= 3 && path_.compare(path_.size() - 3, 3, L"jpg") == 0
                                ? L"image/jpeg"
                                : L"text/xml, application/xml;q=0.9, */*;q=0";
    DWORD flags = post ? INTERNET_FLAG_NO_CACHE_WRITE : kGetFlags;
    if (keepAlive_) flags |= INTERNET_FLAG_KEEP_CONNECTION;
    if (port_ == INTERNET_DEFAULT_HTTPS_PORT) flags |= INTERNET_FLAG_SECURE;
    // With keep-alive the handle of the previous request is still open here; the connection under
    // it is kept.
    if (requestHandle_) {
        InternetCloseHandle(requestHandle_);
        requestHandle_ = nullptr;
    }
    handleState_ = 2;
    LPCWSTR accepts[] = {accept, nullptr};
    requestHandle_ =
        connection_ ? HttpOpenRequestW(connection_, post ? L"POST" : L"GET", path_.c_str(), version_.c_str(),
                                       nullptr, accepts, flags, reinterpret_cast<DWORD_PTR>(this))
                    : nullptr;
    if (!requestHandle_) {
        // Dropped so that they do not turn up in the next request.
        postArguments_.clear();
        requestHeaders_.clear();
        HandleError(ERROR_INTERNET_TIMEOUT);
        return false;
    }
    Report(NETFETCH_STATUS_REQUEST_OPENED, 0);
    // An estimate for the metrics, which leaves out the body. GET of "/a.jpg" with version
    // "HTTP/1.1" gives 6 + 3 + 8 + 10 = 27, and the default Accept line adds its 13 characters for
    // 40. It has to be computed before requestHeaders_ is cleared.
    requestSize_ = static_cast<DWORD>(path_.size() + (post ? 4 : 3) + version_.size() + wcslen(accept));
    if (requestHeaders_.empty()) requestSize_ += 13;
    for (const auto& header : requestHeaders_) requestSize_ += static_cast<DWORD>(header.first.size());

    bool headersAdded = true;
    for (const auto& [text, modifiers] : requestHeaders_) {
        if (!HttpAddRequestHeadersW(requestHandle_, text.c_str(), static_cast<DWORD>(text.size()),
                                    modifiers)) {
            HandleError(GetLastError());
            headersAdded = false;
            break;
        }
    }
    if (requestHeaders_.empty())
        HttpAddRequestHeadersW(requestHandle_, L"Accept: */*\r\n", static_cast<DWORD>(-1),
                               HTTP_ADDREQ_FLAG_ADD);
    requestHeaders_.clear();
    if (!headersAdded) {
        postArguments_.clear();
        return false;
    }

    // Lives outside the loop because a second attempt sends the same bytes.
    std::string body;
    if (post && !postArguments_.empty()) {
        body = FormBody(postArguments_);
        postArguments_.clear();
        // One byte is counted on top of the body, so 511999 bytes pass and 512000 do not.
        if (body.size() + 1 > kMaxPostBuffer) {
            NF_LOG(DEBLOG_ERROR, L"[0x%08X] dwPostArgBufferLen > MAXSIZE_POSTARG_BUFFER ", threadId_);
            return false;
        }
    }
    // A server that asks for a client certificate gets the request once more, with it.
    certificateSet_ = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A completion left over from an earlier operation would otherwise end the wait too soon.
        ResetEvent(asyncDone_);
        BOOL sent =
            post ? HttpSendRequestW(requestHandle_, L"Content-Type: application/x-www-form-urlencoded\r\n",
                                    49, body.empty() ? nullptr : body.data(), static_cast<DWORD>(body.size()))
                 : HttpSendRequestW(requestHandle_, nullptr, 0, nullptr, 0);
        // TRUE means the request completed at once and there is nothing to wait for.
        if (!sent) {
            DWORD error = GetLastError();
            if (error == ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED) {
                if (SelectClientCertificate(requestHandle_)) certificateSet_ = true;
            } else if (error != ERROR_IO_PENDING) {
                SetLastErrorCode(error);
            } else {
                OpenPartial();  // made while the request is on its way, in the time its answer takes
                if (!WaitCompletion(kWaitMs)) {
                    if (cancel_) return false;
                    SetLastErrorCode(ERROR_INTERNET_TIMEOUT);
                }
            }
        }
        // Reads and clears the flag in one step. Another round follows only if this attempt set a
        // certificate and left no error; a certificate that could not be found or set leaves one
        // and ends the loop.
        if (!certificateSet_.exchange(false) || GetErrorCode()) break;
        // Asked again with the certificate presented: the server does not take it.
        if (attempt == 1) SetLastErrorCode(ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED);
    }
    // lastError_ decides the outcome, since the callback records there what went wrong with a
    // pending request.
    if (DWORD error = GetErrorCode()) {
        HandleError(error);
        return false;
    }
    Report(NETFETCH_STATUS_REQUEST_SENT, 0);
    return true;
}

bool AsyncNetFetch::ReadContentInfo(DWORD* contentLength) {
    std::lock_guard guard(settingsLock_);
    DWORD size = sizeof *contentLength;
    *contentLength = 0;
    // A missing length is no failure: it stays 0, and Receive then reads until the data ends.
    if (!HttpQueryInfoW(requestHandle_, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, contentLength,
                        &size, nullptr)) {
        *contentLength = 0;
        NF_LOG(DEBLOG_WARNING, L"[0x%08X] No content length ", threadId_);
    }
    DWORD status = 0;
    size = sizeof status;
    if (!HttpQueryInfoW(requestHandle_, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size,
                        nullptr)) {
        SetLastErrorCode(GetLastError());
        return false;
    }
    statusCode_ = status;
    // A lookup reads the headers of the last response only.
    responseHeaders_.clear();
    headerLength_ = 0;
    std::vector<wchar_t> raw(4096);
    DWORD bytes = static_cast<DWORD>(raw.size() * sizeof(wchar_t));
    BOOL got = HttpQueryInfoW(requestHandle_, HTTP_QUERY_RAW_HEADERS_CRLF, raw.data(), &bytes, nullptr);
    if (!got && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        // The failed call put the needed size in bytes: 10000 bytes become 5001 characters with
        // 2-byte characters, one of them spare.
        raw.assign(bytes / sizeof(wchar_t) + 1, L'\0');
        bytes = static_cast<DWORD>(raw.size() * sizeof(wchar_t));
        got = HttpQueryInfoW(requestHandle_, HTTP_QUERY_RAW_HEADERS_CRLF, raw.data(), &bytes, nullptr);
    }
    if (got) {
        std::wstring text(raw.data(), bytes / sizeof(wchar_t));
        headerLength_ = static_cast<DWORD>(wcsnlen(text.c_str(), text.size()));
        SplitHeaders(text, &responseHeaders_);
    }
    // Reached after the headers are stored, so they can be looked up for a refused status too. 304
    // passes, 404 does not.
    return status != 0 && status <= 399;
}

void AsyncNetFetch::OpenPartial() {
    // Called from Send while the request is pending and again from Receive. The second call does
    // nothing, even if the first could not create the file; Receive then finds no handle and
    // reports it.
    if (partialTried_) return;
    partialTried_ = true;
    // The answer goes to a file beside the target and replaces it only once it arrived whole. A
    // sequential file is written behind, so the flush at the end finds little left to write.
    partialPath_ = target_ + L".part";
    partial_ = CreateFileW(partialPath_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

void AsyncNetFetch::DiscardPartial() {
    // After Receive this finds no handle, as Receive took it over, and only readies the flag for
    // the next request. Closing comes before deleting because the file was opened without delete
    // sharing.
    if (partial_ != INVALID_HANDLE_VALUE) {
        CloseHandle(partial_);
        DeleteFileW(partialPath_.c_str());
        partial_ = INVALID_HANDLE_VALUE;
    }
    partialTried_ = false;
}

void AsyncNetFetch::Receive(DWORD contentLength) {
    OpenPartial();
    // Takes the handle over, so that DiscardPartial does not close it a second time.
    HANDLE file = std::exchange(partial_, INVALID_HANDLE_VALUE);
    if (file == INVALID_HANDLE_VALUE) {
        NF_LOG(DEBLOG_ERROR, L"[0x%08X] Create file %s Failed! ", threadId_, partialPath_.c_str());
        Report(NETFETCH_STATUS_ERROR, NETFETCH_E_NO_RESOURCES);
        return;
    }
    DWORD start = GetTickCount();
    Report(NETFETCH_STATUS_RECEIVING, contentLength);
    DWORD total = 0;
    bool complete = false;
    while (!cancel_) {
        DWORD& got = readCount_;  // a read still pending after a cancel fills it later
        got = 0;
        // Reset before the read is started; afterwards it could wipe out the completion of that
        // very read.
        ResetEvent(asyncDone_);
        if (!InternetReadFile(requestHandle_, readBuffer_, sizeof readBuffer_, &got)) {
            DWORD error = GetLastError();
            if (error != ERROR_IO_PENDING) {
                HandleError(error);
                break;
            }
            if (!WaitCompletion(kWaitMs)) {
                if (!cancel_) HandleError(GetErrorCode() ? GetErrorCode() : ERROR_INTERNET_TIMEOUT);
                break;
            }
            // Completed does not mean succeeded: the callback stores the error before it sets the
            // event.
            if (DWORD failed = GetErrorCode()) {
                HandleError(failed);
                break;
            }
        }
        if (got == 0) {
            NF_LOG(DEBLOG_INFO, L"[0x%08X] Read Completed = %u / %u", threadId_, total, contentLength);
            // A read of 0 bytes marks the end. With 1000 announced and 600 received the transfer
            // counts as broken off; with no announced length whatever arrived counts as whole.
            complete = contentLength == 0 || contentLength == total;
            if (!complete) HandleError(GetErrorCode() ? GetErrorCode() : ERROR_INTERNET_CONNECTION_ABORTED);
            break;
        }
        DWORD written = 0;
        if (!WriteFile(file, readBuffer_, got, &written, nullptr) || written != got) {
            NF_LOG(DEBLOG_ERROR, L"[0x%08X] Write file Failed! ", threadId_);
            Report(NETFETCH_STATUS_ERROR, NETFETCH_E_NO_RESOURCES);
            break;
        }
        total += got;
        Report(NETFETCH_STATUS_PROGRESS, total);
    }
    // Unsigned subtraction stays right when the tick count wraps. A transfer of under one tick
    // gives 0, which the log line below must not divide by.
    DWORD elapsed = GetTickCount() - start;
    NF_LOG(DEBLOG_INFO, L"[0x%08X] Download rate = %u byte / ms ", threadId_, elapsed ? total / elapsed : 0);
    FlushFileBuffers(file);
    // Has to be closed before the rename or the delete, since the handle does not share delete
    // access.
    CloseHandle(file);
    // One rename puts the answer in the old file's place: no moment passes without a target.
    if (complete && !cancel_) {
        if (!MoveFileExW(partialPath_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            NF_LOG(DEBLOG_ERROR, L"[0x%08X] Rename to %s Failed! ", threadId_, target_.c_str());
            DeleteFileW(partialPath_.c_str());
            Report(NETFETCH_STATUS_ERROR, NETFETCH_E_NO_RESOURCES);
        }
    } else {
        DeleteFileW(partialPath_.c_str());
    }
    // Also sent after a failed or cancelled transfer, so it marks the end of receiving and not
    // success.
    Report(NETFETCH_STATUS_RECEIVE_COMPLETE, 0);
}

DWORD AsyncNetFetch::ConnectionId() {
    std::lock_guard guard(settingsLock_);
    // The low 32 bits of the handle serve as an identifier, the same for all requests over one
    // connection.
    return static_cast<DWORD>(reinterpret_cast<uintptr_t>(connection_));
}

void AsyncNetFetch::CloseHandles() {
    std::lock_guard guard(settingsLock_);
    // From child to parent: the request belongs to the connection, and the connection to the root.
    for (HINTERNET* handle : {&requestHandle_, &connection_, &root_}) {
        if (*handle) InternetCloseHandle(*handle);
        *handle = nullptr;
    }
}

// Completions arrive here while Send may be waiting with settingsLock_ held. Neither this nor
// SelectClientCertificate may take that lock, or the completion would not get through until the
// wait timed out.
void AsyncNetFetch::WinInetCallback(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info, DWORD) {
    auto* self = reinterpret_cast<AsyncNetFetch*>(context);
    if (!self || status != INTERNET_STATUS_REQUEST_COMPLETE) return;
    if (info) {
        DWORD error = static_cast<INTERNET_ASYNC_RESULT*>(info)->dwError;
        if (error) NF_LOG(DEBLOG_WARNING, L"[0x%08X] Error = %u ", self->threadId_, error);
        if (error == ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED) {
            // The certificate is put on the request's own handle, and the flag tells Send to send
            // that request again.
            if (self->SelectClientCertificate(handle)) self->certificateSet_ = true;
        } else if (error && error != ERROR_INTERNET_EXTENDED_ERROR) {
            self->SetLastErrorCode(error);
        }
    }
    // Comes after the error and the flag are stored, because the worker reads both as soon as it
    // wakes.
    SetEvent(self->asyncDone_);
}

// Looks in the user's personal store for a certificate whose subject has the unit name below and
// attaches it to the request. A failure goes into lastError_, which keeps Send from trying again.
bool AsyncNetFetch::SelectClientCertificate(HINTERNET request) {
    HCERTSTORE store = CertOpenSystemStoreW(0, L"MY");
    if (!store) {
        SetLastErrorCode(GetLastError());
        return false;
    }
    char unit[] = "Qor Agent";
    CERT_RDN_ATTR attribute{const_cast<LPSTR>(szOID_ORGANIZATIONAL_UNIT_NAME),
                            CERT_RDN_PRINTABLE_STRING,
                            {static_cast<DWORD>(sizeof unit - 1), reinterpret_cast<BYTE*>(unit)}};
    CERT_RDN subject{1, &attribute};
    PCCERT_CONTEXT certificate = CertFindCertificateInStore(store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                                                            CERT_FIND_SUBJECT_ATTR, &subject, nullptr);
    bool set = false;
    if (!certificate) {
        SetLastErrorCode(ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED);
    } else if (!InternetSetOptionW(request, INTERNET_OPTION_CLIENT_CERT_CONTEXT,
                                   const_cast<CERT_CONTEXT*>(certificate), sizeof(CERT_CONTEXT))) {
        SetLastErrorCode(GetLastError());
    } else {
        set = true;
    }
    if (certificate) CertFreeCertificateContext(certificate);
    CertCloseStore(store, 0);
    return set;
}

}  // namespace netfetch

NETFETCH_API DWORD CreateAsyncNetFetch(IAsyncNetFetch** client) {
    if (!client) return NETFETCH_E_BAD_ARGUMENT;
    *client = nullptr;
    auto* created = new (std::nothrow) netfetch::AsyncNetFetch();
    if (!created || !created->Valid()) {
        // Covers both cases, since deleting a null pointer does nothing.
        delete created;
        return NETFETCH_E_NO_RESOURCES;
    }
    *client = created;
    return NETFETCH_OK;
}

NETFETCH_API DWORD ReleaseAsyncNetFetch(IAsyncNetFetch* client) {
    if (!client) return NETFETCH_E_BAD_ARGUMENT;
    // Blocks until the worker has ended, however long that takes.
    delete client;
    return NETFETCH_OK;
}

NETFETCH_API DWORD qorSetCiqInfo(IAsyncNetFetch* client, DWORD appType, DWORD unused) {
    if (!client) {
        NF_LOG(DEBLOG_ERROR, L"SetAppType - The NetFetch instance is invalid.");
        return NETFETCH_E_BAD_ARGUMENT;
    }
    return client->SetAppType(appType, unused);
}
