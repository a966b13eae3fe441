// The connection manager's lists: the destination networks it knows, and the detailed status of
// each connection that leads to one.
#pragma once

#include "handset/base.h"
#include "handset/com.h"

extern "C" {

#define CONNMGR_MAX_DESC 128

typedef struct _CONNMGR_DESTINATION_INFO {
    GUID guid;
    wchar_t szDescription[CONNMGR_MAX_DESC];
    BOOL fSecure;
} CONNMGR_DESTINATION_INFO;

// Connection types and the cellular subtypes.
#define CM_CONNTYPE_UNKNOWN 0
#define CM_CONNTYPE_CELLULAR 1
#define CM_CONNTYPE_NIC 2
#define CM_CONNTYPE_PC 7
#define CM_CONNSUBTYPE_CELLULAR_UNKNOWN 0
#define CM_CONNSUBTYPE_CELLULAR_CSD 1
#define CM_CONNSUBTYPE_CELLULAR_GPRS 2

// Which fields of a detailed status are valid.
#define CONNMGRDETAILEDSTATUS_PARAM_TYPE 0x1
#define CONNMGRDETAILEDSTATUS_PARAM_SUBTYPE 0x2
#define CONNMGRDETAILEDSTATUS_PARAM_DESTNET 0x4
#define CONNMGRDETAILEDSTATUS_PARAM_SOURCENET 0x8
#define CONNMGRDETAILEDSTATUS_PARAM_FLAGS 0x10
#define CONNMGRDETAILEDSTATUS_PARAM_SECURE 0x20
#define CONNMGRDETAILEDSTATUS_PARAM_DESCRIPTION 0x40
#define CONNMGRDETAILEDSTATUS_PARAM_ADAPTERNAME 0x80
#define CONNMGRDETAILEDSTATUS_PARAM_CONNSTATUS 0x100
#define CONNMGRDETAILEDSTATUS_PARAM_LASTCONNECT 0x200
#define CONNMGRDETAILEDSTATUS_PARAM_SIGNALQUALITY 0x400
#define CONNMGRDETAILEDSTATUS_PARAM_IPADDR 0x800
#define CONNMGRDETAILEDSTATUS_VERSION 1

typedef struct _CONNMGR_CONNECTION_IPADDR {
    DWORD cIPAddr;
} CONNMGR_CONNECTION_IPADDR;

typedef struct _CONNMGR_CONNECTION_DETAILED_STATUS {
    struct _CONNMGR_CONNECTION_DETAILED_STATUS* pNext;
    DWORD dwVer;
    DWORD dwParams;
    DWORD dwType;
    DWORD dwSubtype;
    DWORD dwFlags;
    DWORD dwSecure;
    GUID guidDestNet;
    GUID guidSourceNet;
    wchar_t* szDescription;  // inside the caller's buffer
    wchar_t* szAdapterName;
    DWORD dwConnectionStatus;
    SYSTEMTIME LastConnectTime;
    DWORD dwSignalQuality;
    CONNMGR_CONNECTION_IPADDR* pIPAddr;
} CONNMGR_CONNECTION_DETAILED_STATUS;

// The destination network at nIndex (0 up) into *pDestInfo; E_FAIL past the last one,
// E_INVALIDARG without a record.
HRESULT ConnMgrEnumDestinations(int nIndex, CONNMGR_DESTINATION_INFO* pDestInfo);
// Every connection as a list of records with their texts, laid out in the caller's buffer of
// *pcbBufferSize bytes. A buffer too small (or none) gets
// HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER) and the size needed in *pcbBufferSize; with no
// connections *pcbBufferSize is 0 and the answer S_OK.
HRESULT ConnMgrQueryDetailedStatus(CONNMGR_CONNECTION_DETAILED_STATUS* pStatusBuffer, DWORD* pcbBufferSize);

}  // extern "C"
