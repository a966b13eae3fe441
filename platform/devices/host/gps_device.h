// The GPS driver "GPS0:" built into the host, for its privacy requests: one reader's event,
// requests queued by the handset (the network), read one at a time, and the answers recorded; and
// the requests to delete the receiver's reference data, recorded.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "device.h"
#include "handset/gps_privacy.h"

namespace hs::devices {

class GpsDevice : public Device {
public:
    DWORD Open(DWORD access, DWORD share, DWORD_PTR* openContext) override;
    DWORD IoControl(DWORD_PTR context, DWORD code, uint8_t* in, DWORD inBytes, uint8_t* out, DWORD outBytes,
                    DWORD* actual) override;

private:
    void SignalReader();
    DWORD Answer(const uint8_t* in, DWORD inBytes);
    DWORD DeleteReferenceData(const uint8_t* in, DWORD inBytes);

    std::mutex lock_;
    uint64_t readerEvent_ = 0;  // 0: nobody reads requests
    std::deque<GPS_READ_NOTIFY_VERIFY> waiting_;
    std::vector<GPS_READ_NOTIFY_VERIFY> read_;  // read, not yet answered
    DWORD lastId_ = 0;
};

}  // namespace hs::devices
