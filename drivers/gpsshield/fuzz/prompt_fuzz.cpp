// addSimpleNotification over any 692 bytes of a privacy request: the names decoded within their
// fields whatever the lengths say, the prompt's HTML, the answer record (no window here).
#include <cstdint>
#include <cstring>

#include "handset/gps_privacy.h"
#include "privacy_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GPS_READ_NOTIFY_VERIFY request;
    std::memset(&request, 0, sizeof request);
    std::memcpy(&request, data, size < sizeof request ? size : sizeof request);
    gpsshield::addSimpleNotification(nullptr, &request);
    return 0;
}
