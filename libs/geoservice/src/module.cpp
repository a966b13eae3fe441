// The library's entry point and its one exported object.
#include <windows.h>

#include <cstdint>

#include "QorGeoService.h"
#include "trace.h"

namespace {
// This object is part of the library itself, so a pointer to it is good only while the library
// stays loaded.
CQorGeoService g_service;
}

// The log zone is registered before the first attach line, which is already written to that zone.
// Every reason returns TRUE, so loading is never refused from here.
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    // Both pointers are cut down to 32-bit values for the log format; on a 64-bit build the upper
    // half is lost, so use them for nothing but tracing.
    const unsigned handle = unsigned(reinterpret_cast<uintptr_t>(module));
    const int reservedValue = int(reinterpret_cast<intptr_t>(reserved));
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            DEBLOG_REGISTER_ZONE(DEBLOG_ZONE_QORGEOSERVICE, L"QorGeoService");
            GEO_INFO(L"Process attach.(%x)(%d)", handle, reservedValue);
            break;
        case DLL_PROCESS_DETACH:
            GEO_INFO(L"Process detach.(%x)(%d)", handle, reservedValue);
            break;
        case DLL_THREAD_ATTACH:
            GEO_INFO(L"Thread attach.(%x)(%d)", handle, reservedValue);
            break;
        case DLL_THREAD_DETACH:
            GEO_INFO(L"Thread detach.(%x)(%d)", handle, reservedValue);
            break;
        default:
            break;
    }
    return TRUE;
}

CQorGeoService::CQorGeoService() = default;
// The source is not read here or in the assignment below, so a copy takes over nothing from the
// object it was made from.
CQorGeoService::CQorGeoService(const CQorGeoService&) {}
CQorGeoService::~CQorGeoService() = default;
CQorGeoService& CQorGeoService::operator=(const CQorGeoService&) {
    return *this;
}

HRESULT CQorGeoService::fnNetworkGPS_Init() {
    return gfnNetworkGPS_Init();
}
HRESULT CQorGeoService::fnNetworkGPS_DeInit() {
    return gfnNetworkGPS_Deinit();
}
HRESULT CQorGeoService::fnGetNetworkLongLat(double* longitude, double* latitude) {
    return gfnGetNetworkLongLat(longitude, latitude);
}
HRESULT CQorGeoService::fnGetCityNameByLongLat(double longitude, double latitude, wchar_t* adminArea,
                                               int& adminAreaCount, wchar_t* locality, int& localityCount) {
    // The C function takes pointers and skips a text whose count is null. The references here
    // always give it an address, so only a null text buffer can cause that skip.
    return gfnGetCityNameByLongLat(longitude, latitude, adminArea, &adminAreaCount, locality, &localityCount);
}
HRESULT CQorGeoService::fnRegisterNetwork_Listener() {
    return E_FAIL;
}
HRESULT CQorGeoService::fnUnregisterNetwork_Listener() {
    return E_FAIL;
}

// Each call gives the same address. The library keeps ownership, so a caller must not delete the
// object.
extern "C" CQorGeoService* fnGetQorGeoService() {
    return &g_service;
}
