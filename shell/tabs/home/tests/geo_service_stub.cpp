// QorGeoService.dll for the home tab's tests (see geo_service_stub.h).
#include "geo_service_stub.h"

#include <cwchar>

namespace {
// Answers the geo library's calls from one state record that the test fills in through
// GeoStubControl. The calls count or note what they were given, then return the scripted result,
// and output is written only when that result is 0. Texts pass through Copy, which leaves the
// caller's buffer alone when a text does not fit.
GeoStubState g_state;

// The capacity goes in as the room in characters and comes out as the length without the
// terminator: with 260, a text of 259 fits and one of 260 is refused.
void Copy(const wchar_t* text, wchar_t* buffer, int* capacity) {
    if (text == nullptr || buffer == nullptr || capacity == nullptr) return;
    int length = int(wcslen(text));
    if (length >= *capacity) return;
    wcscpy(buffer, text);
    *capacity = length;
}
}  // namespace

extern "C" {

GeoStubState* GeoStubControl() {
    return &g_state;
}

HRESULT gfnNetworkGPS_Init() {
    ++g_state.initCalls;
    return g_state.initResult;
}

HRESULT gfnNetworkGPS_Deinit() {
    ++g_state.deinitCalls;
    return 0;
}

HRESULT gfnGetNetworkLongLat(double* longitude, double* latitude) {
    if (longitude == nullptr || latitude == nullptr) return E_INVALIDARG;
    if (g_state.longLatResult == 0) {
        *longitude = g_state.longitude;
        *latitude = g_state.latitude;
    }
    return g_state.longLatResult;
}

HRESULT gfnGetCityNameByLongLat(double, double, wchar_t*, int*, wchar_t*, int*) {
    return E_FAIL;
}

HRESULT gfnGetCityNameByLongLatEx(const wchar_t* language, int roaming, double, double, wchar_t* countryName,
                                  int* nameCapacity, wchar_t* countryCode, int* codeCapacity,
                                  wchar_t* adminArea, int* adminCapacity, wchar_t* locality,
                                  int* localityCapacity) {
    // Only the pointer is kept, so the test may read it only while the caller's string lives.
    g_state.lastLanguage = language;
    g_state.lastRoaming = roaming;
    if (g_state.cityResult != 0) return g_state.cityResult;
    const wchar_t* const* names =
        g_state.names[language != nullptr && wcscmp(language, L"en-us") == 0 ? 1 : 0];
    Copy(names[0], countryName, nameCapacity);
    Copy(names[1], countryCode, codeCapacity);
    Copy(names[2], adminArea, adminCapacity);
    Copy(names[3], locality, localityCapacity);
    return 0;
}

int gfnCheckGoogleTOS() {
    return g_state.tos;
}

}  // extern "C"
