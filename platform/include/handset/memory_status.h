// The phone's memory figures, as programs ask for them before memory-hungry work.
#pragma once

#include "handset/base.h"

typedef struct _MEMORYSTATUS {
    DWORD dwLength;
    DWORD dwMemoryLoad;  // per cent of physical memory in use
    DWORD dwTotalPhys;
    DWORD dwAvailPhys;
    DWORD dwTotalPageFile;
    DWORD dwAvailPageFile;
    DWORD dwTotalVirtual;
    DWORD dwAvailVirtual;
} MEMORYSTATUS, *LPMEMORYSTATUS;

extern "C" {
// The host's physical memory (sizes above 4 GiB read as 0xFFFFFFFF); no page file; the
// virtual figures are those of a 2 GiB process space.
void GlobalMemoryStatus(LPMEMORYSTATUS lpBuffer);
}
