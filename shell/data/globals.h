// The data layer's process-wide objects, built before the program's entry point in the shell's
// construction order and destroyed after it returns, in the reverse order. Each is reached
// through its accessor (GetEmailLog, GetPieHelperMgr, TPOOMMgr::Instance, GetSharedCritSec).
#pragma once

#include <windows.h>

// The critical section the mail and message managers share; made by the first call, which the
// start-up makes, and deleted after the entry point returns.
CRITICAL_SECTION* GetSharedCritSec();

class TPOOMMgr;
// The one calendar manager object; TPOOMMgr::Instance initialises it.
TPOOMMgr& GlobalPoomMgr();
