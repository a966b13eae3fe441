// NetFetch.dll: downloads one URL at a time into a file, on a worker thread of its own, over
// WinInet's asynchronous mode, and tells the caller how it goes through a status callback.
#pragma once

#include <windows.h>

#ifdef NETFETCH_BUILDING
#define NETFETCH_API extern "C" __attribute__((visibility("default")))
#else
#define NETFETCH_API extern "C"
#endif

enum NetFetchStatus : DWORD {
    NETFETCH_STATUS_WORKER_ENDED = 0,
    NETFETCH_STATUS_INTERNET_OPENED = 1,
    NETFETCH_STATUS_CONNECTED = 2,
    NETFETCH_STATUS_CONNECTION_READY = 3,
    NETFETCH_STATUS_REQUEST_OPENED = 4,
    NETFETCH_STATUS_REQUEST_SENT = 5,
    NETFETCH_STATUS_RECEIVING = 6,  // value: the content length (0 when none was sent)
    NETFETCH_STATUS_PROGRESS = 7,   // value: bytes written so far
    NETFETCH_STATUS_RECEIVE_COMPLETE = 8,
    NETFETCH_STATUS_HANDLES_CLOSED = 9,
    NETFETCH_STATUS_ERROR = 10,  // value: a NetFetchError
};

enum NetFetchError : DWORD {
    NETFETCH_OK = 0,
    NETFETCH_E_BAD_ARGUMENT = 1,
    NETFETCH_E_OUT_OF_MEMORY = 3,  // also: the buffer is too small
    NETFETCH_E_NOT_RUNNING = 4,
    NETFETCH_E_NO_RESPONSE = 5,
    NETFETCH_E_HEADER_NOT_FOUND = 8,
    NETFETCH_E_TIMEOUT = 9,
    NETFETCH_E_SERVER_RESPONSE = 19,  // also an HTTP status of 0 or above 399
    NETFETCH_E_OTHER = 32,
    NETFETCH_E_NO_RESOURCES = 33,
};

struct IAsyncNetFetch;
typedef void (*NetFetchStatusCallback)(IAsyncNetFetch* client, void* context, DWORD status, DWORD value);

struct IAsyncNetFetch {
    virtual DWORD SetProxy(const wchar_t* proxy) = 0;
    virtual DWORD SetHttpVersion(const wchar_t* version) = 0;
    virtual DWORD SetHttpOptions(DWORD option, const void* data, DWORD length) = 0;
    virtual DWORD AddRequestHeader(const wchar_t* header, DWORD length, DWORD modifiers) = 0;
    virtual DWORD AddPostArgument(const wchar_t* name, const wchar_t* value) = 0;
    virtual DWORD SetStatusCallback(NetFetchStatusCallback callback, void* context) = 0;
    // method 1 is POST, any other GET.
    virtual DWORD SendRequest(const wchar_t* url, const wchar_t* outputFile, DWORD method,
                              const wchar_t* agent, BOOL keepAlive) = 0;
    virtual DWORD Cancel() = 0;
    virtual DWORD Close() = 0;
    // length in characters, in and out.
    virtual DWORD GetResponseHeader(const wchar_t* name, wchar_t* buffer, DWORD* length) = 0;
    virtual DWORD GetStatusCode(DWORD* status) = 0;
    virtual DWORD GetErrorCode() = 0;
    virtual DWORD SetAppType(DWORD appType, DWORD unused) = 0;
    virtual ~IAsyncNetFetch() = default;
    virtual DWORD WorkerMain() = 0;
};

NETFETCH_API DWORD CreateAsyncNetFetch(IAsyncNetFetch** client);
NETFETCH_API DWORD ReleaseAsyncNetFetch(IAsyncNetFetch* client);
NETFETCH_API DWORD qorSetCiqInfo(IAsyncNetFetch* client, DWORD appType, DWORD unused);
