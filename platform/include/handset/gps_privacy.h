// The GPS driver "GPS0:"'s privacy requests: network-initiated location requests that a privacy
// driver reads and answers by I/O control.
#pragma once

#include <cstddef>
#include <cstdint>

// In: the 4-byte handle of the event the driver sets while a request waits.
#define IOCTL_GPS_PRIVACY_ENABLE 0x01076CF0u
// Out: the waiting request, GPS_READ_NOTIFY_VERIFY.
#define IOCTL_GPS_PRIVACY_READ 0x01076CF8u
// In: the answer, GPS_WRITE_NOTIFY_VERIFY.
#define IOCTL_GPS_PRIVACY_WRITE 0x01076CF4u

#define GPS_NOTIFY_VERIFY_EVENT_SUPL_REQ 0u
#define GPS_NOTIFY_VERIFY_EVENT_UMTS_CP_REQ 1u

#define GPS_NO_NOTIFY_NO_VERIFY 0u
#define GPS_USER_NOTIFY_ONLY 1u
#define GPS_USER_NOTIFY_VERIFY_ALLOW_NO_RESP 2u
#define GPS_USER_NOTIFY_VERIFY_NOT_ALLOW_NO_RESP 3u
#define GPS_PRIVACY_OVERRIDE 5u

#define GPS_PRIVACY_INFO_BYTES 688

// Byte offsets from the start of a request record.
constexpr size_t kSuplDataCodingSchema = 288;
constexpr size_t kSuplRequestorId = 297;
constexpr size_t kSuplRequestorIdLength = 360;
constexpr size_t kSuplClientName = 362;
constexpr size_t kSuplClientNameLength = 425;
constexpr size_t kUmtsClientNameLength = 22;
constexpr size_t kUmtsClientName = 23;
constexpr size_t kUmtsDataCodingSchema = 280;
constexpr size_t kUmtsExtClientAddress = 284;
constexpr size_t kUmtsExtClientAddressLength = 304;
constexpr size_t kUmtsRequestorId = 315;
constexpr size_t kUmtsRequestorIdLength = 378;

struct GPS_READ_NOTIFY_VERIFY {
    uint32_t Event;
    uint8_t NotifyVerifyInfo[GPS_PRIVACY_INFO_BYTES];  // NotificationType in its first 4 bytes
};
static_assert(sizeof(GPS_READ_NOTIFY_VERIFY) == 692);

struct GPS_WRITE_NOTIFY_VERIFY {
    uint32_t Resp;  // 0 accept, 1 deny
    uint32_t Event;
    uint8_t NotifyVerifyInfo[GPS_PRIVACY_INFO_BYTES];
};
static_assert(sizeof(GPS_WRITE_NOTIFY_VERIFY) == 696);
