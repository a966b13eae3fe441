// The platform's power notifications: a program asks for them into a message queue of its own and
// reads one POWER_BROADCAST record per event. Suspend and resume are raised by the handset tool
// (`handset power suspend|resume`).
#pragma once

#include "handset/base.h"

// Notification kinds (RequestPowerNotifications' Flags, POWER_BROADCAST's Message).
#define PBT_TRANSITION 0x00000001
#define PBT_RESUME 0x00000002
#define PBT_POWERSTATUSCHANGE 0x00000004
#define PBT_POWERINFOCHANGE 0x00000008
#define POWER_NOTIFY_ALL 0xFFFFFFFF

// System power state flags (POWER_BROADCAST's Flags for a transition).
#define POWER_STATE_ON 0x00010000
#define POWER_STATE_OFF 0x00020000
#define POWER_STATE_CRITICAL 0x00040000
#define POWER_STATE_BOOT 0x00080000
#define POWER_STATE_IDLE 0x00100000
#define POWER_STATE_SUSPEND 0x00200000
#define POWER_STATE_UNATTENDED 0x00400000
#define POWER_STATE_RESET 0x00800000
#define POWER_STATE_USERIDLE 0x01000000
#define POWER_STATE_BACKLIGHTON 0x02000000
#define POWER_STATE_PASSWORD 0x10000000

// Length is the byte size of SystemPowerState, the state's name with its terminator.
typedef struct _POWER_BROADCAST {
    DWORD Message;
    DWORD Flags;
    DWORD Length;
    WCHAR SystemPowerState[1];
} POWER_BROADCAST, *PPOWER_BROADCAST;

extern "C" {
// hMsgQ is a read handle of the caller's message queue; the notifications of the kinds in Flags go
// into it until StopPowerNotifications or the caller's end. NULL with the last error on failure.
HANDLE RequestPowerNotifications(HANDLE hMsgQ, DWORD Flags);
// ERROR_SUCCESS, or ERROR_INVALID_HANDLE for a handle that is not a live request of this process.
DWORD StopPowerNotifications(HANDLE h);
}
