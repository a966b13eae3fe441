// The host's side of the channel: one flat request in, one flat reply out, for the caller named by
// the channel (never by the request itself).
#pragma once

#include <string>
#include <string_view>

#include "device_manager.h"

namespace hs::devices {

class HostServer {
public:
    explicit HostServer(DeviceManager& devices) : devices_(devices) {}
    std::string Serve(std::string_view request, DWORD callerPid);

    // One line per device as the List request answers it:
    // NAME<TAB>KIND<TAB>KEY<TAB>DLL<TAB>STATE<TAB>OPENS, KIND built-in, driver or service,
    // STATE running or failed.
    static std::string ListText(const std::vector<Listing>& list);

private:
    DeviceManager& devices_;
};

}  // namespace hs::devices
