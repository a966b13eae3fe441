// Every request of the location client to the location kit "CLL0:", and the conversion of its
// replies. One kit handle serves the whole process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "address.h"
#include "handset/location_kit.h"
#include "location.h"

namespace geosrvc {

// The hosting program's file name after its last backslash ("services.exe" in the device host).
std::wstring ApplicationName();

// The first `count` entries of a provider list, never more than it holds.
std::vector<CllProviderEntry> ProvidersOf(const CllProviderList& list);
// The location of a status-0 reply.
Location LocationOf(const CllLocation& record);
// The addresses of a geocoding reply, never more than it holds.
std::vector<Address> AddressesOf(const CllAddressList& list);

enum class KitAnswer {
    kFailed,      // the call failed, or did not return exactly one record
    kBadVersion,  // a record of another version
    kAnswered,
};

// Code 0. False when the kit refused.
bool RequestProviders(const std::wstring& appName, std::vector<CllProviderEntry>* providers);
// A provider's own request code; *record holds the reply (status preset to "nothing").
KitAnswer RequestLocation(const std::wstring& appName, uint32_t code, CllLocation* record);
// Code 5; the reply's addresses are appended to *out. False when the kit refused.
bool RequestAddresses(double latitude, double longitude, int maxResults, int timeoutMs,
                      const std::wstring& locale, const std::wstring& appName, std::vector<Address>* out);

}  // namespace geosrvc
