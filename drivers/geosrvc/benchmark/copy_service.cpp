// The benchmark's anchor: a service that answers IOCTL_SERVICE_CONTROL by copying 848 bytes,
// what any service must do at the least to answer the geo service's reply.
#include <windows.h>

#include <cstring>

#include "handset/devices.h"

namespace {
unsigned char g_reply[848];
}

extern "C" DWORD_PTR CPY_Init(DWORD_PTR, LPCVOID) {
    for (size_t i = 0; i < sizeof g_reply; ++i) g_reply[i] = static_cast<unsigned char>(i * 31);
    return 1;
}
extern "C" BOOL CPY_Deinit(DWORD_PTR) {
    return TRUE;
}
extern "C" DWORD_PTR CPY_Open(DWORD_PTR, DWORD, DWORD) {
    return 1;
}
extern "C" BOOL CPY_Close(DWORD_PTR) {
    return TRUE;
}
extern "C" BOOL CPY_IOControl(DWORD_PTR, DWORD code, PBYTE in, DWORD inBytes, PBYTE out, DWORD outBytes,
                              PDWORD actual) {
    if (code != IOCTL_SERVICE_CONTROL || in == nullptr || inBytes < 48 || out == nullptr || outBytes < 848)
        return TRUE;
    std::memcpy(out, g_reply, sizeof g_reply);
    if (actual) *actual = sizeof g_reply;
    return TRUE;
}
