// The GPS intermediate driver's calls (GPSAPI): every process reads the phone's GPS through the
// multiplexer "GPD0:" of the device host, which takes it from the handset's gpsd.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset/base.h"

#define GPS_VERSION_1 1u
#define GPS_MAX_SATELLITES 12
#define GPS_MAX_PREFIX_NAME 16
#define GPS_MAX_FRIENDLY_NAME 64

// dwValidFields of GPS_POSITION: which fields hold data no older than the asked maximum age.
#define GPS_VALID_UTC_TIME 0x00000001u
#define GPS_VALID_LATITUDE 0x00000002u
#define GPS_VALID_LONGITUDE 0x00000004u
#define GPS_VALID_SPEED 0x00000008u
#define GPS_VALID_HEADING 0x00000010u
#define GPS_VALID_MAGNETIC_VARIATION 0x00000020u
#define GPS_VALID_ALTITUDE_WRT_SEA_LEVEL 0x00000040u
#define GPS_VALID_ALTITUDE_WRT_ELLIPSOID 0x00000080u
#define GPS_VALID_POSITION_DILUTION_OF_PRECISION 0x00000100u
#define GPS_VALID_HORIZONTAL_DILUTION_OF_PRECISION 0x00000200u
#define GPS_VALID_VERTICAL_DILUTION_OF_PRECISION 0x00000400u
#define GPS_VALID_SATELLITE_COUNT 0x00000800u
#define GPS_VALID_SATELLITES_USED_PRNS 0x00001000u
#define GPS_VALID_SATELLITES_IN_VIEW 0x00002000u
#define GPS_VALID_SATELLITES_IN_VIEW_PRNS 0x00004000u
#define GPS_VALID_SATELLITES_IN_VIEW_ELEVATION 0x00008000u
#define GPS_VALID_SATELLITES_IN_VIEW_AZIMUTH 0x00010000u
#define GPS_VALID_SATELLITES_IN_VIEW_SIGNAL_TO_NOISE_RATIO 0x00020000u

// Service and device states of GPS_DEVICE.
#define SERVICE_STATE_OFF 0u
#define SERVICE_STATE_ON 1u
#define SERVICE_STATE_STARTING_UP 2u
#define SERVICE_STATE_SHUTTING_DOWN 3u
#define SERVICE_STATE_UNLOADING 4u
#define SERVICE_STATE_UNINITIALIZED 5u
#define SERVICE_STATE_UNKNOWN 0xFFFFFFFFu

typedef enum {
    GPS_FIX_UNKNOWN = 0,
    GPS_FIX_2D,
    GPS_FIX_3D,
} GPS_FIX_TYPE;

typedef enum {
    GPS_FIX_QUALITY_UNKNOWN = 0,
    GPS_FIX_QUALITY_GPS,
    GPS_FIX_QUALITY_DGPS,
} GPS_FIX_QUALITY;

typedef enum {
    GPS_FIX_SELECTION_UNKNOWN = 0,
    GPS_FIX_SELECTION_AUTO,
    GPS_FIX_SELECTION_MANUAL,
} GPS_FIX_SELECTION;

// A position (version 1): speed in knots, heading and angles in degrees, altitudes in metres.
typedef struct _GPS_POSITION {
    DWORD dwVersion;
    DWORD dwSize;
    DWORD dwValidFields;
    DWORD dwFlags;
    SYSTEMTIME stUTCTime;
    double dblLatitude;
    double dblLongitude;
    float flSpeed;
    float flHeading;
    double dblMagneticVariation;
    float flAltitudeWRTSeaLevel;
    float flAltitudeWRTEllipsoid;
    GPS_FIX_QUALITY FixQuality;
    GPS_FIX_TYPE FixType;
    GPS_FIX_SELECTION SelectionType;
    float flPositionDilutionOfPrecision;
    float flHorizontalDilutionOfPrecision;
    float flVerticalDilutionOfPrecision;
    DWORD dwSatelliteCount;
    DWORD rgdwSatellitesUsedPRNs[GPS_MAX_SATELLITES];
    DWORD dwSatellitesInView;
    DWORD rgdwSatellitesInViewPRNs[GPS_MAX_SATELLITES];
    DWORD rgdwSatellitesInViewElevation[GPS_MAX_SATELLITES];
    DWORD rgdwSatellitesInViewAzimuth[GPS_MAX_SATELLITES];
    DWORD rgdwSatellitesInViewSignalToNoiseRatio[GPS_MAX_SATELLITES];
} GPS_POSITION, *PGPS_POSITION;
static_assert(sizeof(GPS_POSITION) == 344 && offsetof(GPS_POSITION, dwSatellitesInView) == 148);

// The driver's state (version 1). Texts are UTF-16, as the record is the platform's.
typedef struct _GPS_DEVICE {
    DWORD dwVersion;
    DWORD dwSize;
    DWORD dwServiceState;  // SERVICE_STATE_ON while programs may open the GPS
    DWORD dwDeviceState;   // SERVICE_STATE_ON while the receiver's data arrive
    FILETIME ftLastDataReceived;
    char16_t szGPSDriverPrefix[GPS_MAX_PREFIX_NAME];
    char16_t szGPSMultiplexPrefix[GPS_MAX_PREFIX_NAME];  // "GPD0:"
    char16_t szGPSFriendlyName[GPS_MAX_FRIENDLY_NAME];
} GPS_DEVICE, *PGPS_DEVICE;
static_assert(sizeof(GPS_DEVICE) == 216);

extern "C" {
// Opens the GPS; NULL with the last error set: ERROR_NOT_READY while the service is off,
// ERROR_FILE_NOT_FOUND when no device host runs. When given,
// hNewLocationData is set at each new position and hDeviceStateChange at each change of state.
// szDeviceName and dwFlags must be NULL and 0.
HANDLE GPSOpenDevice(HANDLE hNewLocationData, HANDLE hDeviceStateChange, const WCHAR* szDeviceName,
                     DWORD dwFlags);
DWORD GPSCloseDevice(HANDLE hGPSDevice);
// The latest position: fields older than dwMaximumAge milliseconds are not marked valid. The caller
// sets dwVersion (1) and dwSize (344); ERROR_INVALID_PARAMETER otherwise, ERROR_NOT_READY while
// the service is off.
DWORD GPSGetPosition(HANDLE hGPSDevice, GPS_POSITION* pGPSPosition, DWORD dwMaximumAge, DWORD dwFlags);
// The driver's state; the caller sets dwVersion (1) and dwSize (216).
DWORD GPSGetDeviceState(GPS_DEVICE* pGPSDevice);
}
