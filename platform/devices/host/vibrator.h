// The vibrator "LED1:": each pulse it is given is recorded where tests and people read it.
#pragma once

#include <mutex>

#include "device.h"

namespace hs::devices {

class VibratorDriver : public Device {
public:
    DWORD Open(DWORD access, DWORD share, DWORD_PTR* openContext) override;
    DWORD IoControl(DWORD_PTR context, DWORD code, uint8_t* in, DWORD inBytes, uint8_t* out, DWORD outBytes,
                    DWORD* actual) override;
};

}  // namespace hs::devices
