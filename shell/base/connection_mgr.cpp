/*
 * Opens, keeps and closes a single connection handle, and keeps the proxy text that its provider
 * reports. Connect walks the destination slots until one accepts, stores the handle and passes its
 * result to RequestProxy; the getters then read what these two left behind. AttachGprsAndConnect
 * puts a radio attach in front of the same path, with callbacks that report through events. The
 * handle, the proxy state and the text are shared under one lock, which its owner may enter again,
 * so one locking method can call another.
 */
#include "base/connection_mgr.h"

#include "base/trace.h"
#include "base/weather_settings.h"

namespace {

constexpr int kSlots = 4;
constexpr DWORD kWaitingPauseMs = 5000;
constexpr DWORD kAttachTimeoutMs = 30000;
constexpr DWORD kAfterAttachMs = 2000;
constexpr UINT kProxyChars = 256;
// Flags when the settings give none: HTTP and WAP proxies allowed.
constexpr DWORD kProxyFlags = CONNMGR_FLAG_PROXY_HTTP | CONNMGR_FLAG_PROXY_WAP;

// Destination networks by the numbers of the order setting; 0 is none.
const GUID* const kDestinations[] = {nullptr, &IID_DestNetInternet, &IID_DestNetCorp, &IID_DestNetWAP,
                                     &IID_DestNetSecureWAP};

bool IsWaiting(DWORD status) {
    return status == CONNMGR_STATUS_WAITINGCONNECTION || status == CONNMGR_STATUS_WAITINGFORRESOURCE ||
           status == CONNMGR_STATUS_WAITINGFORNETWORK;
}

// Handles as trace numbers, as the trace lines print them.
int TraceHandle(HANDLE handle) {
    return static_cast<int>(reinterpret_cast<INT_PTR>(handle));
}

// The record's UTF-16 server text as wide characters, at most the whole field.
void CopyServerText(const PROXY_CONFIG& config, wchar_t* out, size_t capacity) {
    size_t n = 0;
    // The field may be full without a NUL, so its size ends the loop too; n + 1 < capacity keeps
    // the last place for the terminator.
    for (size_t i = 0; i < CMPROXY_PROXYSERVER_MAXSIZE && config.szProxyServer[i] && n + 1 < capacity; ++i) {
        char32_t c = config.szProxyServer[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < CMPROXY_PROXYSERVER_MAXSIZE &&
            config.szProxyServer[i + 1] >= 0xDC00 && config.szProxyServer[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (config.szProxyServer[++i] - 0xDC00);
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        out[n++] = static_cast<wchar_t>(c);
    }
    out[n] = L'\0';
}

class PlatformConnectionApi : public ConnectionApi {
public:
    HRESULT EstablishConnectionSync(CONNMGR_CONNECTIONINFO* info, HANDLE* connection, DWORD timeoutMs,
                                    DWORD* status) override {
        return ConnMgrEstablishConnectionSync(info, connection, timeoutMs, status);
    }
    HRESULT ConnectionStatus(HANDLE connection, DWORD* status) override {
        return ConnMgrConnectionStatus(connection, status);
    }
    HRESULT ReleaseConnection(HANDLE connection, LONG cache) override {
        return ConnMgrReleaseConnection(connection, cache);
    }
    HRESULT ProviderMessage(HANDLE connection, const GUID* provider, DWORD* index, DWORD msg1, DWORD msg2,
                            BYTE* params, ULONG size) override {
        return ConnMgrProviderMessage(connection, provider, index, msg1, msg2, params, size);
    }
    void Sleep(DWORD milliseconds) override { ::Sleep(milliseconds); }
};

}  // namespace

// The manager's default argument calls this before Instance's object is finished, so the api
// object is destroyed later and the manager's destructor can still release through it.
ConnectionApi& ConnectionApi::Platform() {
    static PlatformConnectionApi api;
    return api;
}

ConnectionMgr& ConnectionMgr::Instance() {
    static ConnectionMgr instance;
    return instance;
}

ConnectionMgr::ConnectionMgr(ConnectionApi& api) : api_(api) {
    attachEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    activatedEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

ConnectionMgr::~ConnectionMgr() {
    // The one instance goes at process exit, when a worker may still be inside Connect, which
    // holds the lock for as long as it waits for a connection: the process ends either way, so
    // the connection and the rest are given back only when no one is using them.
    if (!TryEnterCriticalSection(lock_.GetCritSec())) return;
    ReleaseHeld(1);
    LeaveCriticalSection(lock_.GetCritSec());
    if (attachEvent_) CloseHandle(attachEvent_);
    if (activatedEvent_) CloseHandle(activatedEvent_);
    if (proxyText_) LocalFree(proxyText_);
    proxyText_ = nullptr;
    proxyState_ = 0;
}

// A failed destination hands over to the next slot; an accepted one that still waits leads to a
// pause and a new round. seconds limits each destination, not the whole call: four slots at 30
// seconds may take 120 seconds a round. With rounds at 0 and no handle held the result is E_FAIL.
// The getters block until this returns.
HRESULT ConnectionMgr::Connect(DWORD seconds, DWORD rounds) {
    CAutoLock guard(lock_.GetCritSec());
    DebugTrace(L"QorHome ConnectionMgr::Connect()");
    // A held handle is enough, whatever its status; call Disconnect first to force a new attempt.
    if (connection_) return S_OK;

    int order[kSlots] = {1, 2, 3, 4};
    WeatherSettings::GetConnectSetOrder(order, kSlots);
    const GUID* slots[kSlots];
    // A number outside 0 to 4 is treated like 0: the order 2, 0, 7, 1 gives the corporate network,
    // null, null and the Internet, and the null slots are skipped.
    for (int i = 0; i < kSlots; ++i)
        slots[i] = order[i] >= 0 && order[i] <= 4 ? kDestinations[order[i]] : nullptr;
    DebugTrace(L"ConnectionMgr::ConnectOrder(%x,%x,%x,%x)", order[0], order[1], order[2], order[3]);

    CONNMGR_CONNECTIONINFO info = {};
    info.cbSize = sizeof(info);
    info.dwParams = CONNMGR_PARAM_GUIDDESTNET;
    info.dwFlags = WeatherSettings::IsUsingSocketByReg();
    if (info.dwFlags == 0) info.dwFlags = kProxyFlags;
    info.dwPriority = CONNMGR_PRIORITY_USERINTERACTIVE;
    DebugTrace(L"ConnectionMgr::ConnInfo.dwFlags=%x", info.dwFlags);

    // Seconds beyond what milliseconds can count wait as long as they can, never wrapped short.
    const DWORD timeoutMs = seconds > (INFINITE - 1) / 1000 ? INFINITE - 1 : seconds * 1000;
    HRESULT result = E_FAIL;
    bool tried = false;
    for (DWORD round = 0; round < rounds; ++round) {
        DWORD status = 0;
        int slot = 0;
        for (; slot < kSlots; ++slot) {
            if (slots[slot] == nullptr) {
                DebugTrace(L"ConnectionMgr::DestNetArr[%d]==0", slot);
                continue;
            }
            info.guidDestNet = *slots[slot];
            DebugTrace(L"QorHome ConnMgrEstablishConnectionSync()");
            // A handle left waiting by the round before is given up, not overwritten.
            ReleaseHeld(0);
            result = api_.EstablishConnectionSync(&info, &connection_, timeoutMs, &status);
            tried = true;
            if (SUCCEEDED(result)) break;
            // A failing call may have stored a handle as well; the next slot must start without
            // one.
            ReleaseHeld(0);
            DebugTrace(
                L"QorHome ConnMgrEstablishConnectionSync function failed try another GUID cnt = %d !!!",
                slot);
        }
        DebugTrace(L"QorHome ConnMgrProviderMessage(%d,%d) Start", round, slot);
        // Called after failures too, since RequestProxy then drops the text of an earlier
        // connection.
        if (WeatherSettings::IsUsingProxyByReg()) RequestProxy(result);

        if (!tried) return E_FAIL;  // no destination to try
        if (FAILED(result)) return result;
        if (connection_ == nullptr) return E_FAIL;
        if (status == CONNMGR_STATUS_CONNECTED) {
            DebugTrace(L"QorHome ConnectionMgr::Connect() Successed !!!");
            return S_OK;
        }
        if (!IsWaiting(status)) return result;
        // This also follows the last round, so a single round that stays waiting costs 5 seconds
        // more before the return.
        api_.Sleep(kWaitingPauseMs);
    }
    return connection_ ? result : E_FAIL;
}

// State 1 goes in first and 3 only once the text has its memory, so each early return leaves state
// 1 with a null text. Connect already holds the lock when it calls this; a critical section counts
// the entries of its owner, so that does not block.
void ConnectionMgr::RequestProxy(HRESULT result) {
    CAutoLock guard(lock_.GetCritSec());
    proxyState_ = 1;
    if (proxyText_) {
        LocalFree(proxyText_);
        proxyText_ = nullptr;
    }
    if (FAILED(result) || connection_ == nullptr) return;
    try {
        DebugTrace(L"QorHome doConnMgrProviderMessage(%d) START", TraceHandle(connection_));
        PROXY_CONFIG config = {};
        config.dwType = 0;
        HRESULT hr = api_.ProviderMessage(connection_, &IID_ConnPrv_IProxyExtension, nullptr, 0, 0,
                                          reinterpret_cast<BYTE*>(&config), sizeof(config));
        if (FAILED(hr)) return;
        // LPTR clears the memory, so the text is terminated even before the copy; LocalFree must
        // give it back.
        proxyText_ = static_cast<wchar_t*>(LocalAlloc(LPTR, kProxyChars * sizeof(wchar_t)));
        if (proxyText_ == nullptr) return;
        proxyState_ = 3;
        wchar_t server[CMPROXY_PROXYSERVER_MAXSIZE + 1];
        CopyServerText(config, server, CMPROXY_PROXYSERVER_MAXSIZE + 1);
        // A server text of 256 or more characters is cut to 255; the failure code is only traced
        // and the cut text stays.
        HRESULT copied = StringCchCopyW(proxyText_, kProxyChars, server);
        DebugTrace(L"QorHome doConnMgrProviderMessage()%x,%s", copied, proxyText_);
    } catch (...) {
        DebugTrace(L"QorHome doConnMgrProviderMessage Error");
    }
}

// The caller holds the lock. Clearing the handle makes a second call do nothing. A cache of 1 lets
// the platform keep the connection for reuse, 0 does not.
void ConnectionMgr::ReleaseHeld(LONG cache) {
    if (connection_ == nullptr) return;
    api_.ReleaseConnection(connection_, cache);
    connection_ = nullptr;
}

DWORD ConnectionMgr::GetStatus() {
    CAutoLock guard(lock_.GetCritSec());
    if (connection_ == nullptr) return 0;
    DWORD status = 0;
    if (FAILED(api_.ConnectionStatus(connection_, &status))) return 0;
    return status;
}

// Tells only that a handle is held, which is also true while the connection is still waiting;
// GetStatus asks the platform.
BOOL ConnectionMgr::IsConnected() {
    CAutoLock guard(lock_.GetCritSec());
    return connection_ != nullptr;
}

void ConnectionMgr::Disconnect() {
    CAutoLock guard(lock_.GetCritSec());
    DebugTrace(L"QorHome ConnectionMgr::Disconnect()");
    ReleaseHeld(1);
}

DWORD ConnectionMgr::GetProxyState() {
    CAutoLock guard(lock_.GetCritSec());
    return proxyState_;
}

const wchar_t* ConnectionMgr::GetProxyText() {
    CAutoLock guard(lock_.GetCritSec());
    return proxyText_;
}

// A buffer that is too small gets the part that fits, and FALSE: with capacity 5, "proxy:80" gives
// "prox".
BOOL ConnectionMgr::CopyProxyText(wchar_t* buffer, UINT capacity) {
    if (buffer == nullptr || capacity == 0) return FALSE;
    CAutoLock guard(lock_.GetCritSec());
    buffer[0] = L'\0';
    if (proxyText_ == nullptr) return FALSE;
    return SUCCEEDED(StringCchCopyW(buffer, capacity, proxyText_));
}

// A failed or timed-out attach is only traced and Connect is tried all the same; a failed
// RIL_Initialize ends the call early. The wait runs with the lock held, so the callbacks do no
// more than set events: one that entered the lock from another thread would block until this
// method returns.
HRESULT ConnectionMgr::AttachGprsAndConnect(DWORD seconds, DWORD rounds) {
    CAutoLock guard(lock_.GetCritSec());
    HRESULT hr = RIL_Initialize(1, &ConnectionMgr::RilResult, &ConnectionMgr::RilNotify, RIL_NCLASS_NETWORK,
                                reinterpret_cast<DWORD_PTR>(this), &radio_);
    if (FAILED(hr)) {
        DebugTrace(L"QorHome ConnectionMgr Ril initializes error");
        radio_ = nullptr;
        return hr;
    }
    if (FAILED(RIL_SetGPRSAttached(radio_, TRUE))) {
        DebugTrace(L"QorHome ConnectionMgr Ril Set GPRS error");
    } else {
        DWORD wait = WaitForSingleObject(attachEvent_, kAttachTimeoutMs);
        if (wait == WAIT_OBJECT_0) {
            DebugTrace(L"QorHome ConnectionMgr Ril Attach GPRS completed");
        } else if (wait == WAIT_TIMEOUT) {
            DebugTrace(L"QorHome ConnectionMgr Ril Attach GPRS timeout");
        } else {
            DebugTrace(L"QorHome ConnectionMgr Ril wait for GPRS attach error");
        }
    }
    api_.Sleep(kAfterAttachMs);
    hr = Connect(seconds, rounds);
    RIL_Deinitialize(radio_);
    radio_ = nullptr;
    return hr;
}

// commandId is not compared, so an OK result of any command sets the event; another code leaves
// the wait to run its full 30 seconds.
void ConnectionMgr::RilResult(DWORD code, HRESULT commandId, const void* data, DWORD size, DWORD_PTR param) {
    if (code == RIL_RESULT_OK) SetEvent(reinterpret_cast<ConnectionMgr*>(param)->attachEvent_);
}

void ConnectionMgr::RilNotify(DWORD code, const void* data, DWORD size, DWORD_PTR param) {
    // The size test keeps the read of the third DWORD below inside the data.
    if (code != RIL_NOTIFY_GPRSCONNECTIONSTATUS || data == nullptr || size < 3 * sizeof(DWORD)) return;
    if (static_cast<const DWORD*>(data)[2] == 0) return;
    DebugTrace(L"QorHome ConnectionMgr RilCallbackNotify GPRS activated");
    SetEvent(reinterpret_cast<ConnectionMgr*>(param)->activatedEvent_);
}
