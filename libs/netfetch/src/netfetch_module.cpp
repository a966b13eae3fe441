// NetFetch.dll's entry point: registers the library's log zone at load; at unload shuts the metrics
// agent down and frees its library.
#include <windows.h>

#include "DebLog.h"
#include "ciq_agent.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH)
        DebLogRegisterZone(DEBLOG_ZONE_NETFETCH, L"NetFetch", L".\\NetFetch", __LINE__);
    if (reason == DLL_PROCESS_DETACH) {
        auto& agent = netfetch::CIQAgent::Process();
        agent.Deinit();
        // At process end the metrics client may already be gone: only a FreeLibrary unloads it.
        if (!reserved) agent.Unload();
    }
    return TRUE;
}
