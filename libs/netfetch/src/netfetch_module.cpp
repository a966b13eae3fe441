// NetFetch.dll's entry point: registers the library's log zone at load.
#include <windows.h>

#include "DebLog.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        DebLogRegisterZone(DEBLOG_ZONE_NETFETCH, L"NetFetch", L".\\NetFetch", __LINE__);
    return TRUE;
}
