// The network side: position, city names and address from the geo service "QGS0:". Every call
// opens the service, sends command 1 and its query, and closes it again.
#include <windows.h>

#include <string>

#include "GeoSrvc.h"
#include "QorGeoService.h"
#include "handset/devices.h"
#include "ril_manager.h"
#include "tos_util.h"
#include "trace.h"
#include "utf16_field.h"

namespace {

using qorgeo::RilManager;
using qorgeo::TOSUtil;

// This is bit 9 of the phone status: 0x208 counts as roaming, 0x008 does not.
constexpr DWORD kRoamingBit = 0x200;

// A key that won't open, or a value that can't be read or has the wrong form, counts as not
// roaming. The functions that take allowRoaming then go on to their next check.
bool IsRoaming() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"System\\State\\Phone", 0, 0, &key) != ERROR_SUCCESS) return false;
    DWORD type = 0, status = 0, size = sizeof status;
    const LONG read =
        RegQueryValueExW(key, L"Status", nullptr, &type, reinterpret_cast<BYTE*>(&status), &size);
    RegCloseKey(key);
    // The query also succeeds for another type or a shorter value that fits the four bytes, so
    // type and size are both checked before the bit is tested.
    return read == ERROR_SUCCESS && type == REG_DWORD && size == sizeof status && (status & kRoamingBit) != 0;
}

// The limits themselves are refused: a longitude of 180.0 is out of range, 179.999 is not.
bool OutOfRange(double longitude, double latitude) {
    return longitude >= 180.0 || longitude <= -180.0 || latitude >= 90.0 || latitude <= -90.0;
}

// A reply text into a caller's buffer: copied only whole, with room for its terminator.
void CopyOut(const std::wstring& text, wchar_t* buffer, int* count) {
    // A null buffer or count skips this one text; the caller's other texts are still copied.
    if (buffer == nullptr || count == nullptr) return;
    const int n = int(text.size());
    // The count comes in as capacity and goes out as length without the terminator. "Taiwan" has 6
    // characters, so it needs a count of at least 7 and leaves 6. If it does not fit, buffer and
    // count both stay as they were.
    if (n >= *count) return;
    text.copy(buffer, size_t(n));
    buffer[n] = L'\0';
    *count = n;
}

// The same against a capacity given apart from the count, which changes only when it is copied.
void CopyOutWithin(const std::wstring& text, wchar_t* buffer, int* count, int capacity) {
    if (count == nullptr) return;
    // CopyOut works on a local count, and a copied text is always shorter than the capacity, so a
    // changed room means the copy took place. With capacity 10, "TW" turns room into 2 and the
    // caller's count becomes 2; with capacity 2 nothing changes.
    int room = capacity;
    CopyOut(text, buffer, &room);
    if (room != capacity) *count = room;
}

// Two boxes, edges included. The point 119.5, 23.5 lies only in the second, since the first begins
// at longitude 119.96; 121.5, 25.0 lies only in the first.
bool InTaiwan(double longitude, double latitude) {
    const bool island = longitude >= 119.96 && longitude <= 122.05 && latitude >= 21.48 && latitude <= 25.27;
    const bool penghu = longitude >= 119.2 && longitude <= 119.8 && latitude >= 23.0 && latitude <= 24.0;
    return island || penghu;
}

// Callers name just the fields they need and the rest keep these defaults. The position query
// leaves out the coordinates, and a null locale sends an empty one.
struct Query {
    DWORD command;
    double longitude = 0, latitude = 0;
    const wchar_t* locale = nullptr;
    bool pauseAfterInit = false;
};

// Command 1, then the query; the reply counts only when the service wrote all of it.
HRESULT Ask(const Query& query, GeoSrvcReply* reply, bool* complete) {
    HANDLE service = GetServiceHandle(const_cast<LPWSTR>(L"QGS0:"), nullptr, nullptr);
    // This return touches neither the reply nor the complete flag, so callers must set the flag to
    // false before they call.
    if (service == INVALID_HANDLE_VALUE) return QORGEO_E_NO_SERVICE;
    // One request serves both commands. The locale is filled in before the first send and so goes
    // with both; the coordinates are added only for the second.
    GeoSrvcRequest request{};
    request.cbSize = sizeof request;
    request.command = GEOSRVC_INIT;
    // The locale is cut to its first 10 characters before it goes into the fixed field.
    if (query.locale != nullptr)
        geosrvc::WriteUtf16(std::wstring(query.locale).substr(0, 10), request.wszLocale);
    // The outcome of this first command is not checked; the query is sent either way and its reply
    // decides the result.
    ServiceIoControl(service, IOCTL_SERVICE_CONTROL, &request, sizeof request, nullptr, 0, nullptr, nullptr);
    if (query.pauseAfterInit) Sleep(1);

    request.command = query.command;
    if (query.command != GEOSRVC_NETWORK_POSITION) {
        request.longitude = query.longitude;
        request.latitude = query.latitude;
    }
    *reply = GeoSrvcReply{};
    reply->cbSize = sizeof *reply;
    // If the service fails without writing a reply, this value is what the caller gets, instead of
    // the zero that would read as success.
    reply->result = int32_t(E_FAIL);
    DWORD actual = 0;
    // The call's own return value is not used. The reported length and the result inside the reply
    // together tell whether the answer is whole.
    ServiceIoControl(service, IOCTL_SERVICE_CONTROL, &request, sizeof request, reply, sizeof *reply, &actual,
                     nullptr);
    CloseHandle(service);
    *complete = actual == sizeof *reply && reply->result == 0;
    // The service's result is passed on unchanged. Callers write their outputs by the complete
    // flag, not by this value.
    return HRESULT(reply->result);
}

}  // namespace

extern "C" {

// A radio that fails to start does not fail this call. The country code then stays 0, and only the
// coordinates can lead to the Taiwan names.
HRESULT gfnNetworkGPS_Init() {
    GEO_INFO(L"gfnNetworkGPS_Init()");
    RilManager::Instance().Init();
    return S_OK;
}

HRESULT gfnNetworkGPS_Deinit() {
    GEO_INFO(L"gfnNetworkGPS_Deinit()");
    // The radio is released first, so that happens even when the service cannot be opened and the
    // call returns QORGEO_E_NO_SERVICE.
    RilManager::Instance().Deinit();
    HANDLE service = GetServiceHandle(const_cast<LPWSTR>(L"QGS0:"), nullptr, nullptr);
    if (service == INVALID_HANDLE_VALUE) return QORGEO_E_NO_SERVICE;
    GeoSrvcRequest request{};
    request.cbSize = sizeof request;
    request.command = GEOSRVC_DEINIT;
    ServiceIoControl(service, IOCTL_SERVICE_CONTROL, &request, sizeof request, nullptr, 0, nullptr, nullptr);
    CloseHandle(service);
    return S_OK;
}

HRESULT gfnGetNetworkLongLat(double* longitude, double* latitude) {
    GEO_INFO(L"fnGetNetworkLongLat()");
    // Null pointers are refused before the consent question, so a bad call cannot bring up the
    // terms dialog.
    if (longitude == nullptr || latitude == nullptr) return E_INVALIDARG;
    if (!TOSUtil::Instance().HasConsent()) return QORGEO_E_NO_CONSENT;
    GeoSrvcReply reply;
    bool complete = false;
    const HRESULT hr = Ask({.command = GEOSRVC_NETWORK_POSITION, .pauseAfterInit = true}, &reply, &complete);
    // On an incomplete reply the caller's two values keep what they held before.
    if (complete) {
        *longitude = reply.longitude;
        *latitude = reply.latitude;
    }
    return hr;
}

HRESULT gfnGetNetworkLongLatEx(BOOL allowRoaming, double* longitude, double* latitude) {
    GEO_INFO(L"gfnGetNetworkLongLatEx()");
    // Roaming is tested ahead of everything else: while it is refused, even null pointers give
    // QORGEO_E_ROAMING rather than E_INVALIDARG, and consent is not asked.
    if (!allowRoaming && IsRoaming()) return QORGEO_E_ROAMING;
    return gfnGetNetworkLongLat(longitude, latitude);
}

HRESULT gfnGetCityNameByLongLat(double longitude, double latitude, wchar_t* adminArea, int* adminAreaCount,
                                wchar_t* locality, int* localityCount) {
    GEO_INFO(L"gfnGetCityNameByLongLat()");
    if (OutOfRange(longitude, latitude)) {
        GEO_ERROR(L"gfnGetCityNameByLongLat, wrong param(%7f, %7f)-", longitude, latitude);
        return E_INVALIDARG;
    }
    if (!TOSUtil::Instance().HasConsent()) return QORGEO_E_NO_CONSENT;
    GeoSrvcReply reply;
    bool complete = false;
    const HRESULT hr =
        Ask({.command = GEOSRVC_CITY_NAME, .longitude = longitude, .latitude = latitude}, &reply, &complete);
    // Each name is copied on its own, so one that does not fit its buffer leaves the other
    // unaffected and does not change the returned result.
    if (complete) {
        CopyOut(geosrvc::ReadUtf16(reply.text1), adminArea, adminAreaCount);
        CopyOut(geosrvc::ReadUtf16(reply.text2), locality, localityCount);
    }
    return hr;
}

// The checks run in a fixed order: roaming, coordinates, consent, then the service. The first that
// fails sets the result, and no output is touched before a complete reply.
HRESULT gfnGetCityNameByLongLatEx(const wchar_t* locale, BOOL allowRoaming, double longitude, double latitude,
                                  wchar_t* countryName, int* countryNameCount, wchar_t* countryCode,
                                  int* countryCodeCount, wchar_t* adminArea, int* adminAreaCount,
                                  wchar_t* locality, int* localityCount) {
    GEO_INFO(L"gfnGetCityNameByLongLatEx()");
    if (!allowRoaming && IsRoaming()) return QORGEO_E_ROAMING;
    if (OutOfRange(longitude, latitude)) {
        GEO_ERROR(L"gfnGetCityNameByLongLatEx, wrong param(%7f, %7f)-", longitude, latitude);
        return E_INVALIDARG;
    }
    if (!TOSUtil::Instance().HasConsent()) return QORGEO_E_NO_CONSENT;
    GeoSrvcReply reply;
    bool complete = false;
    const HRESULT hr =
        Ask({.command = GEOSRVC_CITY_NAME_EX, .longitude = longitude, .latitude = latitude, .locale = locale},
            &reply, &complete);
    if (complete) {
        // The Taiwan names go against the capacities the caller gave, not the counts the empty
        // name's copy just set.
        const int nameCapacity = countryNameCount != nullptr ? *countryNameCount : 0;
        const int codeCapacity = countryCodeCount != nullptr ? *countryCodeCount : 0;
        const std::wstring name = geosrvc::ReadUtf16(reply.text1);
        CopyOut(name, countryName, countryNameCount);
        CopyOut(geosrvc::ReadUtf16(reply.text2), countryCode, countryCodeCount);
        // Only an empty country name leads here, and then either the phone's cell or the queried
        // point is enough. Say the caller gave a count of 64: copying the empty name has set it to
        // 0, yet "Taiwan" is measured against 64 and the count ends as 6. A country code copied
        // just above is replaced by "TW" if that fits.
        if (name.empty() &&
            (RilManager::Instance().MobileCountryCode() == 466 || InTaiwan(longitude, latitude))) {
            CopyOutWithin(L"Taiwan", countryName, countryNameCount, nameCapacity);
            CopyOutWithin(L"TW", countryCode, countryCodeCount, codeCapacity);
        }
        CopyOut(geosrvc::ReadUtf16(reply.text3), adminArea, adminAreaCount);
        CopyOut(geosrvc::ReadUtf16(reply.text4), locality, localityCount);
    }
    return hr;
}

HRESULT gfnGetAddressByLongLat(const wchar_t* locale, BOOL allowRoaming, double longitude, double latitude,
                               wchar_t* address, int* addressCount) {
    GEO_INFO(L"gfnGetAddressByLongLat()");
    if (!allowRoaming && IsRoaming()) return QORGEO_E_ROAMING;
    if (OutOfRange(longitude, latitude)) {
        GEO_ERROR(L"gfnGetAddressByLongLat, wrong param(%7f, %7f)-", longitude, latitude);
        return E_INVALIDARG;
    }
    if (!TOSUtil::Instance().HasConsent()) return QORGEO_E_NO_CONSENT;
    GeoSrvcReply reply;
    bool complete = false;
    const HRESULT hr =
        Ask({.command = GEOSRVC_ADDRESS, .longitude = longitude, .latitude = latitude, .locale = locale},
            &reply, &complete);
    // The address comes whole in the first text field; the reply's other texts are not used for
    // this command.
    if (complete) CopyOut(geosrvc::ReadUtf16(reply.text1), address, addressCount);
    return hr;
}

HRESULT gfnRegisterNetworkListener() {
    return E_FAIL;
}

HRESULT gfnUnRegisterNetworkListener() {
    return E_FAIL;
}

}  // extern "C"
