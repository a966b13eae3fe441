// The notification-LED driver's calls: the handset has two LEDs, the vibrator last. "LED1:" of
// the device host keeps their settings and records them (handset/host/devices.h).
#pragma once

#include "handset/base.h"

#define NLED_COUNT_INFO_ID 0
#define NLED_SUPPORTS_INFO_ID 1
#define NLED_SETTINGS_INFO_ID 2

typedef struct {
    UINT cLeds;
} NLED_COUNT_INFO;

// lCycleAdjust is -1 for a vibrator.
typedef struct {
    UINT LedNum;
    LONG lCycleAdjust;
    BOOL fAdjustTotalCycleTime;
    BOOL fAdjustOnTime;
    BOOL fAdjustOffTime;
    BOOL fMetaCycleOn;
    BOOL fMetaCycleOff;
} NLED_SUPPORTS_INFO;

// OffOnBlink: 0 off, 1 on, 2 blink (times in microseconds).
typedef struct {
    UINT LedNum;
    INT OffOnBlink;
    LONG TotalCycleTime;
    LONG OnTime;
    LONG OffTime;
    INT MetaCycleOn;
    INT MetaCycleOff;
} NLED_SETTINGS_INFO;
static_assert(sizeof(NLED_SETTINGS_INFO) == 28);

extern "C" {
// NLED_COUNT_INFO_ID fills the count; NLED_SUPPORTS_INFO_ID and NLED_SETTINGS_INFO_ID the record
// of the LED its LedNum names. FALSE with ERROR_INVALID_PARAMETER for another id or LED.
BOOL NLedGetDeviceInfo(UINT nInfoId, void* pOutput);
// NLED_SETTINGS_INFO_ID only.
BOOL NLedSetDevice(UINT nDeviceId, void* pInput);
}
