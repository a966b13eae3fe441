// The software input panel: a keyboard drawn above the menu bar that types into the focused
// window. Showing or hiding it tells every top-level window with WM_SETTINGCHANGE
// (SPI_SETSIPINFO).
#pragma once

#include "handset/base.h"

#define SPI_SETSIPINFO 224  // 0xE0
#define SPI_GETSIPINFO 225

#define SIPF_OFF 0x00000000
#define SIPF_ON 0x00000001
#define SIPF_DOCKED 0x00000002
#define SIPF_LOCKED 0x00000004

typedef struct tagSIPINFO {
    DWORD cbSize;  // at least 48
    DWORD fdwFlags;
    RECT rcVisibleDesktop;  // the work area that the panel leaves free
    RECT rcSipRect;         // the panel's place on the screen, shown or not
    DWORD dwImDataSize;
    void* pvImData;
} SIPINFO, *PSIPINFO;

extern "C" {
BOOL SipGetInfo(SIPINFO* pSipInfo);
// SIPF_ON shows the panel, SIPF_OFF hides it; TRUE when the panel is as asked.
BOOL SipShowIM(DWORD dwFlag);
}
