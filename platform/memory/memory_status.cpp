/*
 * Fills the Windows memory report from Linux's sysinfo, with fixed figures for page file and
 * address space.
 */
#include <sys/sysinfo.h>

#include <algorithm>
#include <cstdint>

#include "handset/memory_status.h"

namespace {
// Caps where a plain cast would wrap: 6 GiB would come out as 2 GiB.
DWORD Clamp(uint64_t bytes) {
    return DWORD(std::min<uint64_t>(bytes, 0xFFFFFFFFull));
}
}  // namespace

extern "C" void GlobalMemoryStatus(LPMEMORYSTATUS status) {
    if (status == nullptr) return;
    struct sysinfo info = {};
    uint64_t total = 0, available = 0;
    if (sysinfo(&info) == 0) {
        total = uint64_t(info.totalram) * info.mem_unit;
        available = uint64_t(info.freeram + info.bufferram) * info.mem_unit;
    }
    status->dwLength = sizeof(MEMORYSTATUS);
    // Uses the uncapped sizes, so the percentage holds above 4 GiB; a failed sysinfo leaves total
    // at 0 and must not be divided by.
    status->dwMemoryLoad = total != 0 ? DWORD((total - available) * 100 / total) : 0;
    status->dwTotalPhys = Clamp(total);
    status->dwAvailPhys = Clamp(available);
    status->dwTotalPageFile = 0;
    status->dwAvailPageFile = 0;
    status->dwTotalVirtual = 0x80000000u;
    status->dwAvailVirtual = 0x80000000u;
}
