// Reverse geocoding through the location kit, in one language chosen at creation.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "address.h"

namespace geosrvc {

// The language tag of the device's user-interface language ("en_us"): the two letters of
// "mlang"'s LcidToRfc1766W, and "_" with the two after the separator when there are more.
// Empty when the library or its call is missing.
std::wstring DeviceLanguageTag();
// The one substitution of the kit's languages: exactly "zh_HK" becomes "zh_TW".
std::wstring KitLocale(const std::wstring& tag);

class IGeocoder {
public:
    virtual ~IGeocoder() = default;
    virtual int GetFromLocation(double latitude, double longitude, int maxResults, int timeout,
                                std::vector<Address>* out) = 0;
    virtual int GetFromText(std::wstring text) = 0;
    virtual int GetFromTextEx(std::wstring text) = 0;
};

class Geocoder : public IGeocoder {
public:
    // In the device language, or in the given locale (both after the "zh_HK" rule).
    Geocoder();
    explicit Geocoder(const std::wstring& locale);

    // 1 when the kit answered; the addresses are appended to *out. An answer without a usable
    // admin area and locality is asked again in "en", its places after the first ones.
    int GetFromLocation(double latitude, double longitude, int maxResults, int timeout,
                        std::vector<Address>* out) override;
    int GetFromText(std::wstring) override { return 0; }
    int GetFromTextEx(std::wstring) override { return 0; }

    const std::wstring& locale() const { return locale_; }

private:
    DWORD processId_;
    std::wstring appName_;
    std::wstring locale_;
};

}  // namespace geosrvc
