#include "vibrator.h"

#include <cstring>
#include <string>

#include "device_record.h"
#include "handset/host/devices.h"

namespace hs::devices {

DWORD VibratorDriver::Open(DWORD, DWORD, DWORD_PTR* openContext) {
    *openContext = 1;
    return ERROR_SUCCESS;
}

DWORD VibratorDriver::IoControl(DWORD_PTR, DWORD code, uint8_t* in, DWORD inBytes, uint8_t*, DWORD, DWORD*) {
    if (code != kVibrateControl) return ERROR_NOT_SUPPORTED;
    if (!in || inBytes < sizeof(DWORD)) return ERROR_INVALID_PARAMETER;
    DWORD word;
    std::memcpy(&word, in, sizeof word);
    const std::string line =
        "pulse\t" + std::to_string(word & 0xFFFF) + "\t" + std::to_string(word >> 16) + "\n";
    RecordDeviceLine(VibratorLogPath(), line, kVibratorRecordedEvent, L"LED1:");
    return ERROR_SUCCESS;
}

}  // namespace hs::devices
