// The vibrator "LED1:": each pulse it is given is recorded where tests and people read it. It is
// also the notification-LED driver: the settings of the handset's two LEDs, the vibrator last.
#pragma once

#include <chrono>
#include <mutex>

#include "device.h"
#include "handset/host/devices.h"
#include "handset/nled.h"

namespace hs::devices {

class VibratorDriver : public Device {
public:
    DWORD Open(DWORD access, DWORD share, DWORD_PTR* openContext) override;
    DWORD IoControl(DWORD_PTR context, DWORD code, uint8_t* in, DWORD inBytes, uint8_t* out, DWORD outBytes,
                    DWORD* actual) override;

private:
    DWORD SetLed(const uint8_t* in, DWORD inBytes);

    std::mutex lock_;
    NLED_SETTINGS_INFO leds_[kLedCount] = {{0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0}};
    std::chrono::steady_clock::time_point vibratorOn_;
};

}  // namespace hs::devices
