// QorGeoService.dll: the phone's network position and place names through the geo service
// "QGS0:", after the user consented to the location terms (QorGeoTOS.dll). Positions are doubles in
// degrees, longitude first. Text buffers come with an in/out count: the capacity in characters
// (terminator included) on entry, the characters copied on success; a text that does not fit is
// not copied and leaves the count as it was.
#pragma once

#include <windows.h>

#include "handset/gpsapi.h"

#ifdef QORGEOSERVICE_BUILDING
#define QORGEO_API __attribute__((visibility("default")))
#else
#define QORGEO_API
#endif

// Results beside S_OK, E_INVALIDARG, E_FAIL and the geo service's own.
#define E_GPS_LISTENERNOTENOUGH HRESULT(0x88000101)  // all five listener places are taken
#define QORGEO_E_ROAMING 1222                        // roaming, and the caller did not allow it
#define QORGEO_E_NO_SERVICE HRESULT(0x880000A1)      // "QGS0:" cannot be opened
#define QORGEO_E_NO_CONSENT HRESULT(0x880000A2)      // the location terms are not accepted

// A position listener: called on a thread of the library's own with each valid position.
class GPS_ListenerInterface {
public:
    virtual void OnGPSPosition(GPS_POSITION position) = 0;

protected:
    ~GPS_ListenerInterface() = default;
};

extern "C" {

QORGEO_API HRESULT gfnNetworkGPS_Init();
QORGEO_API HRESULT gfnNetworkGPS_Deinit();
QORGEO_API HRESULT gfnGetNetworkLongLat(double* longitude, double* latitude);
QORGEO_API HRESULT gfnGetNetworkLongLatEx(BOOL allowRoaming, double* longitude, double* latitude);
QORGEO_API HRESULT gfnGetCityNameByLongLat(double longitude, double latitude, wchar_t* adminArea,
                                           int* adminAreaCount, wchar_t* locality, int* localityCount);
// locale: a language tag (NULL or empty: the device language); its first 10 characters are sent.
QORGEO_API HRESULT gfnGetCityNameByLongLatEx(const wchar_t* locale, BOOL allowRoaming, double longitude,
                                             double latitude, wchar_t* countryName, int* countryNameCount,
                                             wchar_t* countryCode, int* countryCodeCount, wchar_t* adminArea,
                                             int* adminAreaCount, wchar_t* locality, int* localityCount);
QORGEO_API HRESULT gfnGetAddressByLongLat(const wchar_t* locale, BOOL allowRoaming, double longitude,
                                          double latitude, wchar_t* address, int* addressCount);
QORGEO_API HRESULT gfnRegisterNetworkListener();
QORGEO_API HRESULT gfnUnRegisterNetworkListener();
// 1 when the terms and the geo service's permission are stored, else 0; shows nothing.
QORGEO_API int gfnCheckGoogleTOS();

// The GPS, counted per user: S_OK when it is open afterwards, else E_FAIL (counted all the same).
// track: the satellites of each read become the level GPSSignalStrength (0 to 5) in the registry.
QORGEO_API HRESULT gfnGPS_Init(BOOL track);
QORGEO_API HRESULT gfnGPS_DeInit();
// Up to five listeners; everyUpdate FALSE: one call, then the listener is removed.
QORGEO_API HRESULT gfnRegisterGPS_Listener(GPS_ListenerInterface* listener, BOOL everyUpdate);
QORGEO_API HRESULT gfnUnRegisterGPS_Listener(GPS_ListenerInterface* listener);
// 0 with the position read now, 1 (S_FALSE) when that read is not valid.
QORGEO_API HRESULT gfnGetGPSLongLat(GPS_POSITION* position);

}  // extern "C"

// The library's one object: its methods forward to the functions above.
class QORGEO_API CQorGeoService {
public:
    // A listener's updates: one call, or every valid position.
    enum UPDATE_TIME : int { UPDATE_ONCE = 0, UPDATE_EVERY = 1 };

    CQorGeoService();
    CQorGeoService(const CQorGeoService& other);
    virtual ~CQorGeoService();
    CQorGeoService& operator=(const CQorGeoService& other);

    HRESULT fnNetworkGPS_Init();
    HRESULT fnNetworkGPS_DeInit();
    HRESULT fnGetNetworkLongLat(double* longitude, double* latitude);
    HRESULT fnGetCityNameByLongLat(double longitude, double latitude, wchar_t* adminArea, int& adminAreaCount,
                                   wchar_t* locality, int& localityCount);
    HRESULT fnRegisterNetwork_Listener();
    HRESULT fnUnregisterNetwork_Listener();
    HRESULT fnGPS_Init();
    HRESULT fnGPS_Init(bool track);
    HRESULT fnGPS_Deinit();
    HRESULT fnRegisterGPS_Listener(GPS_ListenerInterface* listener, UPDATE_TIME mode);
    HRESULT fnUnregisterGPS_Listener(GPS_ListenerInterface* listener);
};

extern "C" QORGEO_API CQorGeoService* fnGetQorGeoService();
