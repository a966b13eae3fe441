// The GPS driver "GPS0:"'s controls beside its privacy requests (handset/gps_privacy.h).
#pragma once

// In: {DWORD what, DWORD reserved}; 4 deletes the receiver's reference data (a cold start's
// almanac and ephemeris). No output.
#define IOCTL_GPS_DELETE_REFERENCE_DATA 0x01076D08u
