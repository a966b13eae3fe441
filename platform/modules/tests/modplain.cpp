// ModPlain.dll: strings but no version resource; records its DllMain calls.
#include <windows.h>

#include "recorder.h"

extern "C" int ModPlainValue() {
    return 5;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH)
        RecordEvent(reserved ? "ModPlain attach reserved=set" : "ModPlain attach reserved=null");
    if (reason == DLL_PROCESS_DETACH)
        RecordEvent(reserved ? "ModPlain detach reserved=set" : "ModPlain detach reserved=null");
    return TRUE;
}
