/*
 * Carries the client's requests to the location kit device and turns its fixed-size records into
 * Location, Address and provider values. Each request function fills a versioned record with the
 * program's name, sends it through the one shared handle and converts the reply only after the
 * call succeeded. Counts inside a reply are capped at the size of its array before entries are
 * read.
 */
#include "location_kit.h"

#include <windows.h>

#include <cstring>
#include <memory>

#include "utf16_field.h"

namespace geosrvc {

namespace {

// Opened on first use and kept for the life of the process; an open that failed leaves an
// invalid handle, on which every request fails as the kit's refusal would.
class KitHandle {
public:
    KitHandle()
        : handle_(CreateFileW(L"CLL0:", 0, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~KitHandle() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    // A copy would close the same handle a second time.
    KitHandle(const KitHandle&) = delete;
    KitHandle& operator=(const KitHandle&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

HANDLE Kit() {
    // The static is initialised once even when several threads ask first, so they share one open.
    static KitHandle kit;
    return kit.get();
}

CllRequest MakeRequest(const std::wstring& appName) {
    CllRequest request{};
    request.version = CLL_VERSION;
    request.size = sizeof(CllRequest);
    WriteUtf16(appName, request.appName, 64);
    return request;
}

const wchar_t* ProviderName(uint32_t index) {
    static const wchar_t* const kNames[] = {L"gps", L"network", L"cellid", L"wifi"};
    // An index of 4 or more gives an empty name instead of reading past the table.
    return index < 4 ? kNames[index] : L"";
}

}  // namespace

std::wstring ApplicationName() {
    wchar_t path[64] = {};
    // A path that fills the buffer is cut to 63 characters before the name is taken; a failed call
    // returns 0 and gives an empty name.
    DWORD length = GetModuleFileNameW(nullptr, path, 64);
    std::wstring name(path, length < 64 ? length : 63);
    if (size_t slash = name.rfind(L'\\'); slash != std::wstring::npos) name.erase(0, slash + 1);
    return name;
}

std::vector<CllProviderEntry> ProvidersOf(const CllProviderList& list) {
    // A count of 12 is read as 8, the number of entries used from the list.
    const uint32_t count = list.count < 8 ? list.count : 8;
    return std::vector<CllProviderEntry>(list.entries, list.entries + count);
}

// Fields the record does not flag keep Location's defaults, -1 for valueC and 0 for the others.
// Latitude and longitude have no flag of their own in Location, so a missing one reads as 0.
Location LocationOf(const CllLocation& record) {
    Location location;
    location.time = int64_t(record.time) + kKitTimeOffset;
    if (record.hasValueA) {
        location.valueA = record.valueA;
        location.hasValueA = true;
    }
    if (record.hasLatitude) location.latitude = record.latitude;
    if (record.hasLongitude) location.longitude = record.longitude;
    location.provider = ProviderName(record.providerIndex);
    if (record.hasValueB) {
        location.valueB = float(record.valueB);
        location.hasValueB = true;
    }
    if (record.hasValueC) {
        location.valueC = float(record.valueC);
        location.hasValueC = true;
    }
    return location;
}

std::vector<Address> AddressesOf(const CllAddressList& list) {
    const uint32_t count = list.count < 16 ? list.count : 16;
    std::vector<Address> addresses;
    addresses.reserve(count);
    for (uint32_t i = 0; i < count; ++i) addresses.push_back(Address::FromEntry(list.entries[i]));
    return addresses;
}

bool RequestProviders(const std::wstring& appName, std::vector<CllProviderEntry>* providers) {
    CllRequest request = MakeRequest(appName);
    CllProviderList list{};
    DWORD returned = 0;
    if (!DeviceIoControl(Kit(), CLL_CODE_PROVIDERS, &request, sizeof request, &list, sizeof list, &returned,
                         nullptr)) {
        return false;
    }
    *providers = ProvidersOf(list);
    return true;
}

KitAnswer RequestLocation(const std::wstring& appName, uint32_t code, CllLocation* record) {
    CllRequest request = MakeRequest(appName);
    std::memset(record, 0, sizeof *record);
    // Preset so that a call which writes nothing leaves a record saying "nothing", not status 0,
    // which marks a location.
    record->status = CLL_STATUS_NOTHING;
    DWORD returned = 0;
    if (!DeviceIoControl(Kit(), code, &request, sizeof request, record, sizeof *record, &returned, nullptr) ||
        returned != sizeof *record) {
        return KitAnswer::kFailed;
    }
    return record->version == CLL_VERSION ? KitAnswer::kAnswered : KitAnswer::kBadVersion;
}

bool RequestAddresses(double latitude, double longitude, int maxResults, int timeoutMs,
                      const std::wstring& locale, const std::wstring& appName, std::vector<Address>* out) {
    CllGeocodeRequest request{};
    request.version = CLL_VERSION;
    request.size = sizeof request;
    // The kit takes floats, so about seven significant digits of the position survive.
    request.latitude = float(latitude);
    request.longitude = float(longitude);
    request.maxResults = maxResults;
    request.timeout = uint32_t(timeoutMs);
    WriteUtf16(locale, request.locale, 12);
    WriteUtf16(appName, request.appName, 64);
    // 27 KB: kept off the caller's stack.
    auto reply = std::make_unique<CllAddressList>();
    std::memset(reply.get(), 0, sizeof *reply);
    DWORD returned = 0;
    if (!DeviceIoControl(Kit(), CLL_CODE_GEOCODE, &request, sizeof request, reply.get(), sizeof *reply,
                         &returned, nullptr)) {
        return false;
    }
    // Appending lets Geocoder ask twice into one vector and keep the first answer's places in
    // front; a refused request leaves *out unchanged.
    for (Address& address : AddressesOf(*reply)) out->push_back(std::move(address));
    return true;
}

}  // namespace geosrvc
