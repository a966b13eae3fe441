// The SIM manager: the SIM's own message store and its lock facilities. Also served by ordinal as
// "cellcore.dll": 1 SimInitialize, 2 SimDeinitialize, 16 SimDeleteMessage, 38 SimGetLockingStatus.
#pragma once

#include "handset/base.h"
#include "handset/errors.h"

extern "C" {

typedef struct SimHandle* HSIM;
typedef HSIM* LPHSIM;
// Notifications of the SIM manager; the handset sends none.
typedef void (*SIMCALLBACK)(DWORD dwNotifyCode, const void* pData, DWORD dwDataSize, DWORD dwParam);

// Message storages.
#define SIM_SMSSTORAGE_BROADCAST 1
#define SIM_SMSSTORAGE_SIM 2

// Lock facilities.
#define SIM_LOCKFACILITY_CNTRL 1
#define SIM_LOCKFACILITY_PH_SIM 2
#define SIM_LOCKFACILITY_PH_FSIM 3
#define SIM_LOCKFACILITY_FIXEDDIALING 4
#define SIM_LOCKFACILITY_NETWORKPERS 5
#define SIM_LOCKFACILITY_NETWORKSUBPERS 6
#define SIM_LOCKFACILITY_SERVICEPROVPERS 7
#define SIM_LOCKFACILITY_SIM 8

#define SIM_E_SIMFAILURE ((HRESULT)0x88000002L)
#define SIM_E_INVALIDINDEX ((HRESULT)0x88000025L)
#define SIM_E_NOTFOUND ((HRESULT)0x88000026L)

HRESULT SimInitialize(DWORD dwFlags, SIMCALLBACK lpfnCallBack, DWORD dwParam, LPHSIM lphSim);
HRESULT SimDeinitialize(HSIM hSim);
// Frees slot dwIndex of the storage; SIM_E_NOTFOUND when it holds no message.
HRESULT SimDeleteMessage(HSIM hSim, DWORD dwStorage, DWORD dwIndex);
// Whether the lock facility is on; lpszPassword may be null (the SIM answers without one).
HRESULT SimGetLockingStatus(HSIM hSim, DWORD dwLockingFacility, LPWSTR lpszPassword, BOOL* pfEnabled);

}  // extern "C"
