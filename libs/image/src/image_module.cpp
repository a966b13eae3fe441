// qorImage.dll's entry point. The module carries DebLog's reduced copy: at load it registers its
// zone and writes no lines.
#include <windows.h>

#include "DebLog.h"
#include "image_file_loader.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        DebLogRegisterZone(DEBLOG_ZONE_QORIMAGE, L"qorImage", L".\\qorImage", __LINE__);
        qorimage::ModuleImageFileLoader().Attach();
    } else if (reason == DLL_PROCESS_DETACH) {
        qorimage::ModuleImageFileLoader().Detach();
    }
    return TRUE;
}
