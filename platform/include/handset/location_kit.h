// The location kit, the service "CLL0:" of the device host: its request codes and records, as
// programs send them with DeviceIoControl on a CreateFileW handle. Texts are UTF-16.
#pragma once

#include <cstddef>
#include <cstdint>

#define CLL_VERSION 3u
#define CLL_CODE_PROVIDERS 0u
#define CLL_CODE_GPS 1u
#define CLL_CODE_NETWORK 2u
#define CLL_CODE_GEOCODE 5u

// Statuses of a location reply: 0 a location follows; 5 and 6 the provider is off.
#define CLL_STATUS_OK 0u
#define CLL_STATUS_UNAVAILABLE 4u
#define CLL_STATUS_OFF 5u
#define CLL_STATUS_DENIED 6u
#define CLL_STATUS_NOTHING 10u

// The record is passed to DeviceIoControl as raw bytes, so field order and widths are the
// contract: three 4-byte words and 64 two-byte units make 12 + 128 = 140.
struct CllRequest {
    uint32_t version;
    uint32_t size;  // 140
    uint32_t reserved;
    char16_t appName[64];
};
static_assert(sizeof(CllRequest) == 140);

struct CllProviderEntry {
    char16_t name[16];
    int32_t accuracy;
    int32_t rank2;
    int32_t cost;
    uint8_t flag1, flag2, flag3;
    uint8_t capability1, capability2, capability3;
    // The six single bytes end at offset 50; these two spell out the alignment gap that puts
    // requestCode at 52.
    uint8_t padding[2];
    uint32_t requestCode;
};
static_assert(sizeof(CllProviderEntry) == 56 && offsetof(CllProviderEntry, requestCode) == 52);

// Room for eight entries is part of the size, whatever count says: 12 + 8 * 56 = 460. An index
// taken from count must stay below 8.
struct CllProviderList {
    uint32_t version;
    uint32_t size;
    uint32_t count;
    CllProviderEntry entries[8];
};
static_assert(sizeof(CllProviderList) == 460);

// Each optional value follows its own presence byte and three pad bytes, which keep it 4-byte
// aligned: hasLatitude is at 32, latitude at 36.
struct CllLocation {
    uint32_t version;
    uint32_t size;
    uint32_t status;
    uint32_t providerIndex;  // 0 gps, 1 network, 2 cellid, 3 wifi
    int32_t time;
    uint8_t fixFlag;
    // Fills offsets 21 to 27, so that gpsCount starts at 28.
    uint8_t unread1[7];
    int32_t gpsCount;
    uint8_t hasLatitude, pad1[3];
    float latitude;
    uint8_t hasLongitude, pad2[3];
    float longitude;
    uint8_t hasValueA, pad3[3];
    float valueA;
    uint8_t hasValueB, pad4[3];
    int32_t valueB;
    uint8_t unread2[8];
    uint8_t hasValueC, pad5[3];
    int32_t valueC;
    uint8_t unread3[8];
};
static_assert(sizeof(CllLocation) == 88 && offsetof(CllLocation, gpsCount) == 28 &&
              offsetof(CllLocation, longitude) == 44 && offsetof(CllLocation, valueC) == 76);

struct CllGeocodeRequest {
    uint32_t version;
    uint32_t size;  // 180
    float latitude;
    float longitude;
    uint32_t reserved;
    int32_t maxResults;
    uint32_t timeout;  // milliseconds
    // Twelve units take 24 bytes, from offset 28 up to appName at 52.
    char16_t locale[12];
    char16_t appName[64];
};
static_assert(sizeof(CllGeocodeRequest) == 180 && offsetof(CllGeocodeRequest, appName) == 52);

// The doubles need 8-byte alignment, hence seven pad bytes after each flag. The text lines then
// run from 32 to 32 + 8 * 64 * 2 = 1056.
struct CllAddressEntry {
    uint8_t hasLatitude, pad1[7];
    double latitude;
    uint8_t hasLongitude, pad2[7];
    double longitude;
    char16_t lines[8][64];
    char16_t adminArea[16];
    char16_t countryCode[16];
    char16_t countryName[16];
    char16_t text4[16];
    char16_t locale[16];
    char16_t locality[64];
    char16_t text7[16];
    char16_t text8[16];
    char16_t text9[16];
    char16_t text10[16];
    char16_t text11[128];
};
static_assert(sizeof(CllAddressEntry) == 1728 && offsetof(CllAddressEntry, adminArea) == 1056 &&
              offsetof(CllAddressEntry, locality) == 1216 && offsetof(CllAddressEntry, text11) == 1472);

// The 16 bytes before entries keep their doubles aligned; the whole is 16 + 16 * 1728 = 27664
// bytes, a large local on a small thread stack.
struct CllAddressList {
    uint8_t header[12];
    uint32_t count;
    CllAddressEntry entries[16];
};
static_assert(sizeof(CllAddressList) == 27664);
