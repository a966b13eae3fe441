// The display's settings: its orientation, read and set through ChangeDisplaySettingsExW, shared
// by every process of the handset. The handset's screen keeps its size: a new orientation is the
// value the display reports, the picture does not turn.
#pragma once

#include "handset/base.h"

#define DM_BITSPERPEL 0x00040000u
#define DM_PELSWIDTH 0x00080000u
#define DM_PELSHEIGHT 0x00100000u
#define DM_DISPLAYFLAGS 0x00200000u
#define DM_DISPLAYFREQUENCY 0x00400000u
#define DM_DISPLAYORIENTATION 0x00800000u
#define DM_DISPLAYQUERYORIENTATION 0x01000000u

// Orientations; DM_DISPLAYQUERYORIENTATION answers the rotations the display takes as a mask of
// the last three.
#define DMDO_0 0
#define DMDO_90 1
#define DMDO_180 2
#define DMDO_270 4

#define CDS_UPDATEREGISTRY 0x00000001u
#define CDS_TEST 0x00000002u
#define CDS_VIDEOPARAMETERS 0x00000020u
#define CDS_RESET 0x40000000u

#define DISP_CHANGE_SUCCESSFUL 0
#define DISP_CHANGE_RESTART 1
#define DISP_CHANGE_FAILED (-1)
#define DISP_CHANGE_BADMODE (-2)
#define DISP_CHANGE_NOTUPDATED (-3)
#define DISP_CHANGE_BADFLAGS (-4)
#define DISP_CHANGE_BADPARAM (-5)

#define CCHDEVICENAME 32

// The display part of the platform's device mode record (our own layout; callers set dmSize).
typedef struct _devicemodeW {
    WCHAR dmDeviceName[CCHDEVICENAME];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
    DWORD dmDisplayOrientation;
    DWORD dmDisplayQueryOrientation;
} DEVMODEW, *PDEVMODEW, *LPDEVMODEW;
typedef DEVMODEW DEVMODE;
typedef LPDEVMODEW LPDEVMODE;

extern "C" {

// lpszDeviceName NULL (the one display), hwnd and lParam NULL. With CDS_TEST the fields that
// dmFields names are filled in with what the display has now (orientation, the rotations it takes,
// size, depth, 60 Hz). Otherwise DM_DISPLAYORIENTATION sets the orientation for every process;
// size, depth and rate can only be asked for as they are.
LONG ChangeDisplaySettingsExW(LPCWSTR lpszDeviceName, LPDEVMODEW lpDevMode, HWND hwnd, DWORD dwflags,
                              LPVOID lParam);

}  // extern "C"

#define ChangeDisplaySettingsEx ChangeDisplaySettingsExW
