// The radio layer, for what the system calls of it: a client handle with result and notification
// routines, the GPRS attach and the serving cell. Commands answer asynchronously: the call returns a positive
// command id, and the result routine later gets that id, on the layer's own thread.
#pragma once

#include "handset/base.h"

extern "C" {

typedef HANDLE HRIL;

// Result codes that the result routine gets in dwCode.
#define RIL_RESULT_OK 0x00000001
#define RIL_RESULT_ERROR 0x00000003

// Notification classes (RIL_Initialize's dwNotificationClasses) and the notifications of them.
#define RIL_NCLASS_FUNCRESULT 0x00000000
#define RIL_NCLASS_CALLCTRL 0x00010000
#define RIL_NCLASS_MESSAGE 0x00020000
#define RIL_NCLASS_NETWORK 0x00040000
#define RIL_NCLASS_ALL 0x00FF0000
// The radio's own notifications. RIL_NOTIFY_CELLBROADCAST's data is the message as a
// NUL-terminated wide string; cbData counts its bytes with the terminator.
#define RIL_NCLASS_DEVSPECIFIC 0x80000000
#define RIL_NOTIFY_CELLBROADCAST (RIL_NCLASS_DEVSPECIFIC | 0x00000004)
// Data: RILGPRSCONTEXTACTIVATED. Sent when the phone's cellular data link comes up.
#define RIL_NOTIFY_GPRSCONNECTIONSTATUS (RIL_NCLASS_NETWORK | 0x00000006)

typedef struct rilgprscontextactivated_tag {
    DWORD cbSize;
    DWORD dwEvent;
    DWORD dwContextID;  // non-zero for an activated context
    BOOL fActivated;
} RILGPRSCONTEXTACTIVATED;

// The serving cell (RIL_GetCellTowerInfo's answer); dwParams says which fields are set.
#define RIL_PARAM_CTI_MOBILECOUNTRYCODE 0x00000001
#define RIL_PARAM_CTI_MOBILENETWORKCODE 0x00000002
#define RIL_PARAM_CTI_LOCATIONAREACODE 0x00000004
#define RIL_PARAM_CTI_CELLID 0x00000008
typedef struct rilcelltowerinfo_tag {
    DWORD cbSize;
    DWORD dwParams;
    DWORD dwMobileCountryCode;
    DWORD dwMobileNetworkCode;
    DWORD dwLocationAreaCode;
    DWORD dwCellID;
} RILCELLTOWERINFO;

// The user value is pointer-sized here: clients pass their own object.
typedef void (*RILRESULTCALLBACK)(DWORD dwCode, HRESULT hrCmdID, const void* lpData, DWORD cbData,
                                  DWORD_PTR dwParam);
typedef void (*RILNOTIFYCALLBACK)(DWORD dwCode, const void* lpData, DWORD cbData, DWORD_PTR dwParam);

// dwIndex is the radio port: 1 is the phone's only one.
HRESULT RIL_Initialize(DWORD dwIndex, RILRESULTCALLBACK pfnResult, RILNOTIFYCALLBACK pfnNotify,
                       DWORD dwNotificationClasses, DWORD_PTR dwParam, HRIL* lphRil);
// No routine of the client runs once this returns (unless called from one of them).
HRESULT RIL_Deinitialize(HRIL hRil);
// Attaches to (or detaches from) GPRS, which brings the cellular data link up (or down).
HRESULT RIL_SetGPRSAttached(HRIL hRil, BOOL fAttached);
// Answers with the serving cell the phone is camped on (`handset phone cell`): RIL_RESULT_OK and a
// RILCELLTOWERINFO, or RIL_RESULT_ERROR without data when it is camped on none.
HRESULT RIL_GetCellTowerInfo(HRIL hRil);

}  // extern "C"
