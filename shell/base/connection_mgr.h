// ConnectionMgr: the shell's one data connection. Connect tries the destination networks in the
// weather settings' order, round after round with 5-second pauses while the connection waits,
// and asks the provider for the operator's proxy. One lock of the object covers each operation.
#pragma once

#include <windows.h>

#include "base/locks.h"

// The connection manager's calls and the pause between rounds; tests put their own in its place.
class ConnectionApi {
public:
    virtual ~ConnectionApi() = default;
    virtual HRESULT EstablishConnectionSync(CONNMGR_CONNECTIONINFO* info, HANDLE* connection, DWORD timeoutMs,
                                            DWORD* status) = 0;
    virtual HRESULT ConnectionStatus(HANDLE connection, DWORD* status) = 0;
    virtual HRESULT ReleaseConnection(HANDLE connection, LONG cache) = 0;
    virtual HRESULT ProviderMessage(HANDLE connection, const GUID* provider, DWORD* index, DWORD msg1,
                                    DWORD msg2, BYTE* params, ULONG size) = 0;
    virtual void Sleep(DWORD milliseconds) = 0;

    // The platform's connection manager and Sleep.
    static ConnectionApi& Platform();
};

class ConnectionMgr {
public:
    static ConnectionMgr& Instance();

    explicit ConnectionMgr(ConnectionApi& api = ConnectionApi::Platform());
    ConnectionMgr(const ConnectionMgr&) = delete;
    ConnectionMgr& operator=(const ConnectionMgr&) = delete;
    ~ConnectionMgr();

    // S_OK when a connection is held at the end; a failure when none is.
    HRESULT Connect(DWORD seconds, DWORD rounds);
    // The held connection's status (CONNMGR_STATUS_*), 0 without one.
    DWORD GetStatus();
    BOOL IsConnected();
    void Disconnect();
    // 0 before any provider step, 1 after one without a proxy text, 3 after one with it.
    DWORD GetProxyState();
    // The proxy text (256 characters, owned here) or null. It lives until the next provider step:
    // readers on other threads use CopyProxyText.
    const wchar_t* GetProxyText();
    const wchar_t* GetProxyString() { return GetProxyText(); }
    // Copies the proxy text under the object's lock; false (and an empty buffer) without one.
    BOOL CopyProxyText(wchar_t* buffer, UINT capacity);
    // GPRS attach through the radio layer, then Connect.
    HRESULT AttachGprsAndConnect(DWORD seconds, DWORD rounds);

private:
    void RequestProxy(HRESULT result);
    void ReleaseHeld(LONG cache);
    static void RilResult(DWORD code, HRESULT commandId, const void* data, DWORD size, DWORD_PTR param);
    static void RilNotify(DWORD code, const void* data, DWORD size, DWORD_PTR param);

    HANDLE connection_ = nullptr;
    HRIL radio_ = nullptr;
    HANDLE attachEvent_ = nullptr;
    HANDLE activatedEvent_ = nullptr;
    DWORD proxyState_ = 0;
    wchar_t* proxyText_ = nullptr;
    ConnectionApi& api_;
    CMclCritSec lock_;
};
