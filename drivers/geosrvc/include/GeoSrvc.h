// The records of the geo service "QGS0:": one request in, one reply out, by ServiceIoControl with
// IOCTL_SERVICE_CONTROL. Texts are UTF-16 whatever wchar_t is here.
#pragma once

#include <cstddef>
#include <cstdint>

enum GeoSrvcCommand : uint32_t {
    GEOSRVC_INIT = 1,
    GEOSRVC_NETWORK_POSITION = 2,
    GEOSRVC_CITY_NAME = 3,
    GEOSRVC_CITY_NAME_EX = 4,
    GEOSRVC_ADDRESS = 5,
    GEOSRVC_DEINIT = 6,
};

struct GeoSrvcRequest {
    uint32_t cbSize;  // 48
    uint32_t command;
    double longitude;
    double latitude;
    char16_t wszLocale[12];  // command 1 only; empty: the device language
};
static_assert(sizeof(GeoSrvcRequest) == 48 && offsetof(GeoSrvcRequest, wszLocale) == 24);

struct GeoSrvcReply {
    uint32_t cbSize;  // 848, set by the client
    uint32_t reserved;
    double longitude;
    double latitude;
    char16_t text1[260];
    char16_t text2[50];
    char16_t text3[50];
    char16_t text4[50];
    int32_t result;  // HRESULT of the command
};
static_assert(sizeof(GeoSrvcReply) == 848 && offsetof(GeoSrvcReply, text2) == 544 &&
              offsetof(GeoSrvcReply, text3) == 644 && offsetof(GeoSrvcReply, text4) == 744 &&
              offsetof(GeoSrvcReply, result) == 844);

// Results beside S_OK and E_FAIL.
#define GEOSRVC_E_NOT_READY 0x88000001u  // not initialised, or blocked by the first-use rule
#define GEOSRVC_E_TOO_FAR 0x88000002u    // no network position yet, or the place is too far
#define GEOSRVC_E_NO_ANSWER 0x88000003u  // no data connection, or the location kit gave no answer
