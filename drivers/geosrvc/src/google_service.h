// The service's one object: the network position, place names and addresses of the location
// client, the first-use rule, the data-connection test, and the published network position.
#pragma once

#include <windows.h>

#include <memory>
#include <mutex>
#include <string>

#include "geocoder.h"
#include "location.h"
#include "location_manager.h"

namespace geosrvc {

// The last network position as the registry shows it: HKLM SOFTWARE\Qor\QorGeoservice
// "NetworkLon" and "NetworkLat", loaded on first use, each slot set under one lock.
class PublishedPosition {
public:
    static PublishedPosition& Instance();
    // Index 0 longitude, 1 latitude; a text of 260 characters or more is refused.
    void Set(int index, const wchar_t* text, bool persist);
    std::wstring Get(int index);

private:
    PublishedPosition() = default;
    void LoadOnce();

    std::mutex lock_;
    bool loaded_ = false;
    std::wstring slots_[2] = {L"0", L"0"};
};

class INetworkLocationService {
public:
    virtual ~INetworkLocationService() = default;
    virtual int fnInit() = 0;
    virtual int fnDeinit() = 0;
    virtual int fnGetLongiLati(double* longitude, double* latitude) = 0;
    virtual int fnGetCityName(double longitude, double latitude, wchar_t* adminArea, int* adminAreaCount,
                              wchar_t* locality, int* localityCount) = 0;
};

class CGoogleService : public INetworkLocationService, public LocationListener {
public:
    CGoogleService() = default;
    ~CGoogleService() override;

    int fnInit() override { return fnInit(nullptr); }
    int fnInit(const wchar_t* locale);
    int fnDeinit() override;
    int fnGetLongiLati(double* longitude, double* latitude) override;
    int fnGetCityName(double longitude, double latitude, wchar_t* adminArea, int* adminAreaCount,
                      wchar_t* locality, int* localityCount) override;
    int fnGetCityNameEx(const wchar_t* locale, double longitude, double latitude, wchar_t* countryName,
                        int* countryNameCount, wchar_t* countryCode, int* countryCodeCount,
                        wchar_t* adminArea, int* adminAreaCount, wchar_t* locality, int* localityCount);
    int fnGetAddress(const wchar_t* locale, double longitude, double latitude, wchar_t* address,
                     int* addressCount);
    bool fnIsDataConnectionAvailable();

    void OnLocationChanged(Location location) override;
    void OnProviderDisabled(std::wstring provider) override;
    void OnProviderEnabled(std::wstring provider) override;
    void OnStatusChanged(std::wstring provider, int32_t status, Bundle extras) override;

    bool blocked() const { return blocked_; }
    bool ignoreInaccurate() const { return ignoreInaccurate_; }
    DWORD cityNameTimeout() const { return cityNameTimeout_; }

private:
    void ApplyFirstUseRule();
    // -3 (traced) when the rule is on and the address is more than 1000 m from the position.
    bool TooFar(const Address& address, double longitude, double latitude) const;

    std::unique_ptr<IGeocoder> m_pGeo_coder;
    LocationManager* m_pLocationManager = nullptr;
    bool blocked_ = false;
    bool ignoreInaccurate_ = false;
    DWORD cityNameTimeout_ = 0;
};

// The copy rule of a place-name text into a caller's buffer with an in/out count.
void CopyPlaceName(const std::wstring& text, wchar_t* buffer, int* count);

}  // namespace geosrvc
