/*
 * Turns a position into addresses by asking the location kit in one language and, when that answer
 * lacks names, once more in English. The language is settled at construction, from the device or
 * the caller, and each request then uses it with the program's name.
 */
#include "geocoder.h"

#include "location_kit.h"

namespace geosrvc {

namespace {
using LcidToRfc1766Fn = HRESULT (*)(LCID, LPWSTR, int);
}

std::wstring DeviceLanguageTag() {
    const LCID lcid = GetUserDefaultUILanguage();
    // Six characters hold "en-us" and its terminator; left at zero when the call fails, they give
    // an empty tag.
    wchar_t buffer[6] = {};
    HMODULE mlang = LoadLibraryW(L"mlang");
    if (mlang == nullptr) return L"";
    auto convert = reinterpret_cast<LcidToRfc1766Fn>(GetProcAddressW(mlang, L"LcidToRfc1766W"));
    if (convert != nullptr) convert(lcid, buffer, 6);
    FreeLibrary(mlang);
    std::wstring tag;
    for (int i = 0; i < 2 && buffer[i] != 0; ++i) tag += buffer[i];
    if (tag.size() == 2 && buffer[2] != 0) {
        tag += L'_';
        for (int i = 3; i < 5 && buffer[i] != 0; ++i) tag += buffer[i];
    }
    return tag;
}

std::wstring KitLocale(const std::wstring& tag) {
    return tag == L"zh_HK" ? L"zh_TW" : tag;
}

Geocoder::Geocoder() : Geocoder(DeviceLanguageTag()) {}

Geocoder::Geocoder(const std::wstring& locale)
    : processId_(GetCurrentProcessId()), appName_(ApplicationName()), locale_(KitLocale(locale)) {}

int Geocoder::GetFromLocation(double latitude, double longitude, int maxResults, int timeout,
                              std::vector<Address>* out) {
    if (!RequestAddresses(latitude, longitude, maxResults, timeout, locale_, appName_, out)) return 0;
    // Only exactly "en" skips the second request; "en_us" can still be asked again.
    if (locale_ == L"en") return 1;
    for (const Address& address : *out) {
        if (!IsBlank(address.AdminArea()) && !IsBlank(address.Locality())) return 1;
    }
    return RequestAddresses(latitude, longitude, maxResults, timeout, L"en", appName_, out) ? 1 : 0;
}

}  // namespace geosrvc
