// The connection manager over the phone's data links: a connection is a request for a destination
// network, connected while a link that reaches it is up.
#include "handset/connmgr.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "handset/host/phone.h"
#include "handset/errors.h"
#include "handset/handles.h"
#include "handset/host/text.h"
#include "handset/kernel.h"

namespace {

using hs::phone::DataLinks;

struct Destination {
    const GUID* guid;
    bool overLan;  // Wi-Fi and desktop reach it, not only cellular
};
constexpr Destination kDestinations[] = {
    {&IID_DestNetInternet, true},
    {&IID_DestNetCorp, true},
    {&IID_DestNetWAP, false},
    {&IID_DestNetSecureWAP, false},
};

// Compares GUIDs by value, so the caller's copy need not be one of the table's objects; null for a
// network not in the table.
const Destination* FindDestination(const GUID& guid) {
    for (const Destination& d : kDestinations) {
        if (IsEqualGUID(*d.guid, guid)) return &d;
    }
    return nullptr;
}

// Cellular reaches all four destinations. With only Wi-Fi up, the Internet is reachable and WAP is
// not.
bool Reaches(const DataLinks& links, const Destination& destination) {
    return links.cellular || (destination.overLan && (links.wifi || links.desktop));
}

// Its address is the HANDLE given to the caller.
struct Connection {
    const Destination* destination;
};

// Live connections of this process; handles are checked against it before use.
struct ConnectionTable {
    std::mutex lock;
    std::unordered_set<Connection*> live;
};
ConnectionTable& Table() {
    static ConnectionTable* table = new ConnectionTable;  // outlives every static destructor
    return *table;
}

// The connection behind a handle, or null; the caller holds the table's lock.
Connection* FindLocked(HANDLE handle) {
    // The handle is only compared as an address here, not dereferenced, so a released or foreign
    // value simply fails the lookup.
    auto* connection = static_cast<Connection*>(handle);
    return Table().live.count(connection) ? connection : nullptr;
}

// Hands out the destination instead of the connection: it points into the constant table and stays
// valid after the lock is dropped, even if another thread releases the connection meanwhile.
const Destination* DestinationOf(HANDLE handle) {
    std::lock_guard<std::mutex> guard(Table().lock);
    Connection* connection = FindLocked(handle);
    return connection ? connection->destination : nullptr;
}

HANDLE NewConnection(const Destination* destination) {
    auto* connection = new Connection{destination};
    std::lock_guard<std::mutex> guard(Table().lock);
    Table().live.insert(connection);
    return connection;
}

struct EventHandle {
    HANDLE h = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ~EventHandle() {
        if (h) CloseHandle(h);
    }
};

}  // namespace

extern "C" {

// Looks at the links, and while none reaches the destination, sleeps until a link changes or the
// time is up, then looks again. A timeout of 0 gives a single look.
HRESULT ConnMgrEstablishConnectionSync(CONNMGR_CONNECTIONINFO* pConnInfo, HANDLE* phConnection,
                                       DWORD dwTimeout, DWORD* pdwStatus) {
    // The outputs are reset before the arguments are checked, so a rejected call still leaves a
    // null handle and an unknown status.
    if (phConnection) *phConnection = nullptr;
    if (pdwStatus) *pdwStatus = CONNMGR_STATUS_UNKNOWN;
    if (!pConnInfo || !phConnection || !pdwStatus || pConnInfo->cbSize != sizeof(CONNMGR_CONNECTIONINFO) ||
        !(pConnInfo->dwParams & CONNMGR_PARAM_GUIDDESTNET)) {
        return E_INVALIDARG;
    }
    const Destination* destination = FindDestination(pConnInfo->guidDestNet);
    if (!destination) {
        *pdwStatus = CONNMGR_STATUS_NOPATHTODESTINATION;
        return E_INVALIDARG;
    }
    if (pConnInfo->bDisabled) {
        *pdwStatus = CONNMGR_STATUS_CONNECTIONDISABLED;
        return E_FAIL;
    }

    // The watch comes first, so that a link coming up after the look below still wakes the wait.
    EventHandle changed;
    // Declared after the event, so it is destroyed first and does not outlive the handle it was
    // given.
    hs::phone::DataLinkWatch watch(changed.h);
    const DWORD start = GetTickCount();
    for (;;) {
        DataLinks links;
        if (!hs::phone::ReadDataLinks(&links)) {
            *pdwStatus = CONNMGR_STATUS_CONNECTIONFAILED;
            return E_FAIL;
        }
        if (Reaches(links, *destination)) {
            *phConnection = NewConnection(destination);
            *pdwStatus = CONNMGR_STATUS_CONNECTED;
            return S_OK;
        }
        // Unsigned subtraction survives the wrap of the tick count: from 0xFFFFFFF0 to 0x10 it
        // gives 32 ms.
        DWORD waited = GetTickCount() - start;
        bool anyUp = links.cellular || links.wifi || links.desktop;
        // Without an event or a watch nothing could wake the wait, so the call ends after this
        // look, even with INFINITE. The status tells apart a link that is up but does not reach
        // the destination from no link at all.
        if (!changed.h || !watch.ok() || (dwTimeout != INFINITE && waited >= dwTimeout)) {
            *pdwStatus = anyUp ? CONNMGR_STATUS_NOPATHTODESTINATION : CONNMGR_STATUS_CONNECTIONFAILED;
            return HRESULT_FROM_WIN32(ERROR_TIMEOUT);
        }
        // The check above guarantees that `waited` is below the timeout, so the remainder cannot
        // wrap. The result is not needed: after a wake or a timeout the loop reads the links once
        // more before it decides.
        WaitForSingleObject(changed.h, dwTimeout == INFINITE ? INFINITE : dwTimeout - waited);
    }
}

// The answer comes from the links as they are now, not from the moment the connection was made, so
// one handle can go from connected to disconnected and back.
HRESULT ConnMgrConnectionStatus(HANDLE hConnection, DWORD* pdwStatus) {
    if (!pdwStatus) return E_INVALIDARG;
    const Destination* destination = DestinationOf(hConnection);
    if (!destination) return E_INVALIDARG;
    DataLinks links;
    if (!hs::phone::ReadDataLinks(&links)) return E_FAIL;
    *pdwStatus = Reaches(links, *destination) ? CONNMGR_STATUS_CONNECTED : CONNMGR_STATUS_DISCONNECTED;
    return S_OK;
}

// Removal from the table happens under the lock, so of two threads that release the same handle
// only one gets to the delete. `lCache` has no effect.
HRESULT ConnMgrReleaseConnection(HANDLE hConnection, LONG lCache) {
    Connection* connection = nullptr;
    {
        std::lock_guard<std::mutex> guard(Table().lock);
        connection = FindLocked(hConnection);
        if (!connection) return E_INVALIDARG;
        Table().live.erase(connection);
    }
    delete connection;
    return S_OK;
}

// Answers one request, reading the HTTP proxy into a PROXY_CONFIG; the index and both message
// numbers are ignored. Without a proxy it fails and leaves the structure as it was.
HRESULT ConnMgrProviderMessage(HANDLE hConnection, const GUID* pguidProvider, DWORD* pdwIndex, DWORD dwMsg1,
                               DWORD dwMsg2, PBYTE pParams, ULONG cbParamSize) {
    if (!DestinationOf(hConnection) || !pguidProvider ||
        !IsEqualGUID(*pguidProvider, IID_ConnPrv_IProxyExtension) || !pParams ||
        cbParamSize != sizeof(PROXY_CONFIG)) {
        return E_INVALIDARG;
    }
    auto* config = reinterpret_cast<PROXY_CONFIG*>(pParams);
    if (config->dwType != 0 && config->dwType != CONNMGR_FLAG_PROXY_HTTP)
        return E_FAIL;  // only an HTTP proxy
    DataLinks links;
    if (!hs::phone::ReadDataLinks(&links)) return E_FAIL;
    if (!links.proxy) return E_FAIL;
    std::u16string text = hs::ToUtf16(*links.proxy);
    // One unit is kept back for the ending zero. If the cut falls between the halves of a
    // surrogate pair, the check below drops the first half too.
    size_t length = std::min(text.size(), size_t(CMPROXY_PROXYSERVER_MAXSIZE - 1));
    if (length > 0 && length < text.size() && text[length - 1] >= 0xD800 && text[length - 1] < 0xDC00) {
        --length;  // never half a pair
    }
    // Clears the whole field, which removes older text and supplies the ending zero after the
    // copy.
    std::fill(std::begin(config->szProxyServer), std::end(config->szProxyServer), u'\0');
    std::copy(text.begin(), text.begin() + static_cast<long>(length), config->szProxyServer);
    config->dwEnable = 1;
    return S_OK;
}

}  // extern "C"
