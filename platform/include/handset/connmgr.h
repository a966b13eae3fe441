// The connection manager: data connections to a destination network over whichever of the
// phone's data links (cellular, Wi-Fi, desktop) reaches it, and the proxy provider. Also served by
// ordinal as "cellcore.dll": 121 ConnMgrConnectionStatus, 122 ConnMgrReleaseConnection,
// 124 ConnMgrProviderMessage, 130 ConnMgrEstablishConnectionSync.
#pragma once

#include "handset/base.h"
#include "handset/com.h"

// Destination networks. Cellular reaches all four; Wi-Fi and desktop reach Internet and Work.
DEFINE_GUID(IID_DestNetInternet, 0x436EF144, 0xB4FB, 0x4863, 0xA0, 0x41, 0x8F, 0x90, 0x5A, 0x62, 0xC5, 0x72);
DEFINE_GUID(IID_DestNetCorp, 0xA1182988, 0x0D73, 0x439E, 0x87, 0xAD, 0x2A, 0x5B, 0x36, 0x9F, 0x80, 0x8B);
DEFINE_GUID(IID_DestNetWAP, 0x7022E968, 0x5A97, 0x4051, 0xBC, 0x1C, 0xC5, 0x78, 0xE2, 0xFB, 0xA5, 0xD9);
DEFINE_GUID(IID_DestNetSecureWAP, 0xF28D1F74, 0x72BE, 0x4394, 0xA4, 0xA7, 0x4E, 0x29, 0x62, 0x19, 0x39, 0x0C);
// The proxy extension of the connection provider.
DEFINE_GUID(IID_ConnPrv_IProxyExtension, 0xAF96B0BD, 0xA481, 0x482C, 0xA0, 0x94, 0xA8, 0x44, 0x87, 0x67, 0xA0,
            0xC0);

extern "C" {

// CONNMGR_CONNECTIONINFO dwParams
#define CONNMGR_PARAM_GUIDDESTNET 0x1
#define CONNMGR_PARAM_MAXCOST 0x2
#define CONNMGR_PARAM_MINRCVBW 0x4
#define CONNMGR_PARAM_MAXCONNLATENCY 0x8

// CONNMGR_CONNECTIONINFO dwFlags
#define CONNMGR_FLAG_PROXY_HTTP 0x1
#define CONNMGR_FLAG_PROXY_WAP 0x2
#define CONNMGR_FLAG_PROXY_SOCKS4 0x4
#define CONNMGR_FLAG_PROXY_SOCKS5 0x8

#define CONNMGR_PRIORITY_VOICE 0x20000
#define CONNMGR_PRIORITY_USERINTERACTIVE 0x8000
#define CONNMGR_PRIORITY_USERBACKGROUND 0x2000
#define CONNMGR_PRIORITY_USERIDLE 0x800
#define CONNMGR_PRIORITY_HIPRIBKGND 0x200
#define CONNMGR_PRIORITY_IDLEBKGND 0x80
#define CONNMGR_PRIORITY_EXTERNALINTERACTIVE 0x20
#define CONNMGR_PRIORITY_LOWBKGND 0x8

// Connection statuses.
#define CONNMGR_STATUS_UNKNOWN 0x00
#define CONNMGR_STATUS_CONNECTED 0x10
#define CONNMGR_STATUS_SUSPENDED 0x11
#define CONNMGR_STATUS_DISCONNECTED 0x20
#define CONNMGR_STATUS_CONNECTIONFAILED 0x21
#define CONNMGR_STATUS_CONNECTIONCANCELED 0x22
#define CONNMGR_STATUS_CONNECTIONDISABLED 0x23
#define CONNMGR_STATUS_NOPATHTODESTINATION 0x24
#define CONNMGR_STATUS_WAITINGFORPATH 0x25
#define CONNMGR_STATUS_WAITINGFORPHONE 0x26
#define CONNMGR_STATUS_PHONEOFF 0x27
#define CONNMGR_STATUS_EXCLUSIVECONFLICT 0x28
#define CONNMGR_STATUS_NORESOURCES 0x29
#define CONNMGR_STATUS_CONNECTIONLINKFAILED 0x2A
#define CONNMGR_STATUS_AUTHENTICATIONFAILED 0x2B
#define CONNMGR_STATUS_WAITINGCONNECTION 0x40
#define CONNMGR_STATUS_WAITINGFORRESOURCE 0x41
#define CONNMGR_STATUS_WAITINGFORNETWORK 0x42
#define CONNMGR_STATUS_WAITINGDISCONNECTION 0x80
#define CONNMGR_STATUS_WAITINGCONNECTIONABORT 0x81

typedef struct _CONNMGR_CONNECTIONINFO {
    DWORD cbSize;  // sizeof(CONNMGR_CONNECTIONINFO)
    DWORD dwParams;
    DWORD dwFlags;
    DWORD dwPriority;
    BOOL bExclusive;
    BOOL bDisabled;
    GUID guidDestNet;
    HWND hWnd;
    UINT uMsg;
    LPARAM lParam;
    ULONG ulMaxCost;
    ULONG ulMinRcvBw;
    ULONG ulMaxConnLatency;
} CONNMGR_CONNECTIONINFO;

// The proxy extension's record. Its size is fixed at 1288 bytes, so its texts are UTF-16.
#define CMPROXY_PROXYSERVER_MAXSIZE 256
#define CMPROXY_USERNAME_MAXSIZE 32
#define CMPROXY_PASSWORD_MAXSIZE 32
#define CMPROXY_PROXYOVERRIDE_MAXSIZE 64
#define CMPROXY_EXTRAINFO_MAXSIZE 256

typedef struct _PROXY_CONFIG {
    DWORD dwType;    // 0 or CONNMGR_FLAG_PROXY_HTTP asks for the HTTP proxy
    DWORD dwEnable;  // set to 1 in the answer
    char16_t szProxyServer[CMPROXY_PROXYSERVER_MAXSIZE];
    char16_t szUsername[CMPROXY_USERNAME_MAXSIZE];
    char16_t szPassword[CMPROXY_PASSWORD_MAXSIZE];
    char16_t szProxyOverride[CMPROXY_PROXYOVERRIDE_MAXSIZE];
    char16_t szExtraInfo[CMPROXY_EXTRAINFO_MAXSIZE];
} PROXY_CONFIG;
static_assert(sizeof(PROXY_CONFIG) == 1288, "the proxy record's size is fixed");

// Connects when a data link reaching the destination is up, waiting for one up to dwTimeout
// milliseconds. On success *phConnection is the connection and *pdwStatus CONNMGR_STATUS_CONNECTED;
// on failure *phConnection is NULL and *pdwStatus says why.
HRESULT ConnMgrEstablishConnectionSync(CONNMGR_CONNECTIONINFO* pConnInfo, HANDLE* phConnection,
                                       DWORD dwTimeout, DWORD* pdwStatus);
// CONNMGR_STATUS_CONNECTED while a link reaching the connection's destination is up, else
// CONNMGR_STATUS_DISCONNECTED.
HRESULT ConnMgrConnectionStatus(HANDLE hConnection, DWORD* pdwStatus);
// Ends the connection; the handle is no longer valid. lCache is accepted and has no effect.
HRESULT ConnMgrReleaseConnection(HANDLE hConnection, LONG lCache);
// IID_ConnPrv_IProxyExtension with a PROXY_CONFIG of its size: the phone's proxy text in
// szProxyServer; E_FAIL when the phone has none.
HRESULT ConnMgrProviderMessage(HANDLE hConnection, const GUID* pguidProvider, DWORD* pdwIndex, DWORD dwMsg1,
                               DWORD dwMsg2, PBYTE pParams, ULONG cbParamSize);

}  // extern "C"

#include "handset/connmgr_status.h"
