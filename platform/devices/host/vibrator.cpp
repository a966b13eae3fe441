#include "vibrator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "handset/host/devices.h"
#include "handset/host/root.h"
#include "handset/handles.h"
#include "handset/kernel.h"
#include "host_trace.h"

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
    {
        std::lock_guard<std::mutex> guard(lock_);
        mkdir(RootPath("devices").c_str(), 0755);
        int fd = open(VibratorLogPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0 || write(fd, line.data(), line.size()) != ssize_t(line.size())) {
            Trace(L"LED1: the pulse cannot be recorded");
        }
        if (fd >= 0) close(fd);
    }
    if (HANDLE recorded = CreateEventW(nullptr, FALSE, FALSE, kVibratorRecordedEvent)) {
        SetEvent(recorded);
        CloseHandle(recorded);
    }
    return ERROR_SUCCESS;
}

}  // namespace hs::devices
