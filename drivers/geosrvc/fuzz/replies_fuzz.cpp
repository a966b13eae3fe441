// The location kit's replies, any bytes: the provider list, a location and the address list as the
// client reads them into providers, a Location and Addresses. The first byte chooses the record.
#include <cstdint>
#include <cstring>
#include <memory>

#include "address.h"
#include "location_kit.h"
#include "location_manager.h"

namespace {
template <typename Record>
std::unique_ptr<Record> RecordOf(const uint8_t* data, size_t size) {
    auto record = std::make_unique<Record>();
    std::memset(record.get(), 0, sizeof(Record));
    std::memcpy(record.get(), data, size < sizeof(Record) ? size : sizeof(Record));
    return record;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    using namespace geosrvc;
    switch (data[0] % 3) {
        case 0:
            for (const CllProviderEntry& entry : ProvidersOf(*RecordOf<CllProviderList>(data + 1, size - 1))) {
                LocationProvider provider(entry);
                Criteria criteria;
                provider.MeetsCriteria(criteria);
                Bundle status;
                provider.GetStatus(&status);
            }
            break;
        case 1: {
            Location location = LocationOf(*RecordOf<CllLocation>(data + 1, size - 1));
            Location copy(location);
            Distance(copy.latitude, copy.longitude, 52.52, 13.405);
            break;
        }
        default:
            for (const Address& address : AddressesOf(*RecordOf<CllAddressList>(data + 1, size - 1))) {
                address.JoinedLines();
                IsBlank(address.Locality());
            }
            break;
    }
    return 0;
}
