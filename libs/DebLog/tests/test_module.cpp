// A library with its own DebLog copy, as qorFrame carries one: the static initialiser obtains the
// logger at load and the entry point registers zone 10 "qorFrame".
#include "DebLog.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) DEBLOG_REGISTER_ZONE(DEBLOG_ZONE_QORFRAME, L"qorFrame");
    return TRUE;
}

// The tested pattern through this copy.
extern "C" BOOL DebLogTestModule_Print(int zone, unsigned severity, const wchar_t* text) {
    if (!DebLogIsZoneEnabled(zone, severity)) return FALSE;
    DebLogSetLocation(zone, severity, 0, NULL, 0);
    return DebLogPrint(L"%s", text);
}

// A line without the test, as entry and exit traces write them.
extern "C" BOOL DebLogTestModule_Write(int zone, unsigned severity, const wchar_t* text) {
    DebLogSetLocation(zone, severity, 0, NULL, 0);
    return DebLogPrint(L"%s", text);
}

extern "C" BOOL DebLogTestModule_IsEnabled(int zone, unsigned severity) {
    return DebLogIsZoneEnabled(zone, severity);
}

extern "C" void* DebLogTestModule_Instance() {
    return DebLogGetInstance();
}
