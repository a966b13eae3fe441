// The phone's data links (cellular/GPRS, Wi-Fi, desktop) and the operator's proxy text, kept in the
// phone store. Every change publishes the state values under HKLM\System\State that programs read:
//   Phone "Cellular System Connected"      1 while cellular is up (the roaming bits of "Status" stay)
//   Connections\Cellular "Count", Connections\Modem "Count"   1 while cellular is up
//   Connections\Network "Count"            1 while Wi-Fi is up
//   Hardware "WiFi"                        bit 0x10 while Wi-Fi is up (the other bits stay)
//   Connections\Desktop "Count"            1 while desktop is up
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "handset/base.h"

namespace hs::feed {
class Subscription;
}

namespace hs::phone {

enum class DataLink { Cellular, WiFi, Desktop };

// "cellular", "wifi", "desktop".
const char* DataLinkName(DataLink link);
std::optional<DataLink> ParseDataLink(std::string_view name);

struct DataLinks {
    bool cellular = false;
    bool wifi = false;
    bool desktop = false;
    // How often cellular has come up: a reader that compares counts misses no down-and-up.
    int64_t cellularUps = 0;
    std::optional<std::wstring> proxy;  // none when the operator gives no proxy
};

// Proxy texts are 1 to 255 printable characters (a host[:port] or URL as the operator gives it).
constexpr size_t kMaxProxyChars = 255;
bool ValidProxyText(std::wstring_view text, std::string* error);

// False with the reason when the store cannot be read.
bool ReadDataLinks(DataLinks* links, std::string* error = nullptr);
bool SetDataLink(DataLink link, bool up, std::string* error = nullptr);
// nullopt removes the proxy. A text that ValidProxyText refuses changes nothing.
bool SetProxyText(const std::optional<std::wstring>& text, std::string* error = nullptr);

// Signals an event of this process whenever a change of the data links or the proxy is committed,
// from any process of the handset (the phone store's change feed). Waiters set it up before they
// look at the links, then wait for it.
class DataLinkWatch {
public:
    explicit DataLinkWatch(HANDLE event);
    ~DataLinkWatch();
    DataLinkWatch(const DataLinkWatch&) = delete;
    DataLinkWatch& operator=(const DataLinkWatch&) = delete;
    bool ok() const;

private:
    std::unique_ptr<feed::Subscription> feed_;
};

}  // namespace hs::phone
