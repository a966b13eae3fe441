// The client behind IAsyncNetFetch: one worker thread at a time, kept alive between requests to the
// same host, port and agent.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "NetFetch.h"
#include "handset/wininet.h"

namespace netfetch {

class AsyncNetFetch final : public IAsyncNetFetch {
public:
    AsyncNetFetch();
    ~AsyncNetFetch() override;
    bool Valid() const { return asyncDone_ && request_ && idle_ && finished_; }

    DWORD SetProxy(const wchar_t* proxy) override;
    DWORD SetHttpVersion(const wchar_t* version) override;
    DWORD SetHttpOptions(DWORD option, const void* data, DWORD length) override;
    DWORD AddRequestHeader(const wchar_t* header, DWORD length, DWORD modifiers) override;
    DWORD AddPostArgument(const wchar_t* name, const wchar_t* value) override;
    DWORD SetStatusCallback(NetFetchStatusCallback callback, void* context) override;
    DWORD SendRequest(const wchar_t* url, const wchar_t* outputFile, DWORD method, const wchar_t* agent,
                      BOOL keepAlive) override;
    DWORD Cancel() override;
    DWORD Close() override;
    DWORD GetResponseHeader(const wchar_t* name, wchar_t* buffer, DWORD* length) override;
    DWORD GetStatusCode(DWORD* status) override;
    DWORD GetErrorCode() override;
    DWORD SetAppType(DWORD appType, DWORD unused) override;
    DWORD WorkerMain() override;

private:
    struct Option {
        DWORD number;
        std::vector<unsigned char> data;
    };

    static DWORD WINAPI ThreadProc(LPVOID self);
    static void WinInetCallback(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info, DWORD length);
    // Sets the current user's "Qor Agent" certificate on the request; false (the error recorded for
    // the send to handle) when there is none or it cannot be set.
    bool SelectClientCertificate(HINTERNET request);

    void Report(DWORD status, DWORD value);
    void HandleError(DWORD error);
    void SetLastErrorCode(DWORD error);
    // Waits for the async completion; false on a time-out or a cancel.
    bool WaitCompletion(DWORD timeoutMs);
    bool Connect();
    // One request of the loop, from sending it to its file.
    void Serve();
    bool Send(bool post);
    // The answer's file beside the target, made while the request is on its way (once a request);
    // DiscardPartial closes and removes one that no answer filled.
    void OpenPartial();
    void DiscardPartial();
    bool ReadContentInfo(DWORD* contentLength);
    void Receive(DWORD contentLength);
    void CloseHandles();
    // What the metrics call the connection: the WinInet connection handle's value.
    DWORD ConnectionId();

    HINTERNET root_ = nullptr;
    HINTERNET connection_ = nullptr;
    HINTERNET requestHandle_ = nullptr;

    NetFetchStatusCallback callback_ = nullptr;
    void* context_ = nullptr;

    // Settings the next request uses (settings lock).
    std::wstring host_, path_, output_, agent_, proxy_, version_ = L"HTTP/1.1";
    unsigned port_ = 80;
    DWORD method_ = 0;
    std::atomic<bool> keepAlive_{false};
    std::vector<std::pair<std::wstring, std::wstring>> postArguments_;
    std::vector<std::pair<std::wstring, DWORD>> requestHeaders_;
    std::vector<Option> options_;
    std::vector<std::pair<std::wstring, std::wstring>> responseHeaders_;

    DWORD lastError_ = 0;
    DWORD statusCode_ = 0;
    bool responseArrived_ = false;

    std::atomic<bool> running_{false};
    std::atomic<int> handleState_{0};
    HANDLE asyncDone_ = nullptr;  // auto-reset
    HANDLE request_ = nullptr;    // manual-reset
    HANDLE idle_ = nullptr;       // manual-reset
    HANDLE finished_ = nullptr;   // manual-reset
    HANDLE cancelled_ = nullptr;  // manual-reset: wakes a worker waiting on WinInet
    std::atomic<bool> cancel_{false};
    std::atomic<bool> certificateSet_{false};  // the server asked, the certificate is set: send again
    DWORD threadId_ = 0;

    std::mutex errorLock_;
    std::recursive_mutex settingsLock_;
    std::recursive_mutex callbackLock_;
    // Only one SendRequest, Cancel or Close at a time changes which worker runs.
    std::mutex workerLock_;

    std::atomic<DWORD> appType_{22};
    DWORD requestSize_ = 0;     // in characters, for the metrics
    DWORD headerLength_ = 0;    // raw response headers, in characters
    std::wstring target_;       // the output file of the request being served (worker only)
    std::wstring partialPath_;  // the file the answer goes to until it arrived whole
    HANDLE partial_ = INVALID_HANDLE_VALUE;
    bool partialTried_ = false;
    unsigned char readBuffer_[4096];
    DWORD readCount_ = 0;  // what the last read gave, written by WinInet when it pended
};

}  // namespace netfetch
