// ModFail.dll: a module whose DllMain refuses to attach.
#include <windows.h>

#include "recorder.h"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        RecordEvent("ModFail attach");
        return FALSE;
    }
    if (reason == DLL_PROCESS_DETACH) RecordEvent("ModFail detach");
    return TRUE;
}
