/*
 * Gives Device its default answers, so a device overrides just what it supports; Read and Write
 * also zero the count, so a refused call never leaves a stale one.
 */
#include "device.h"

namespace hs::devices {

DWORD Device::Open(DWORD, DWORD, DWORD_PTR*) {
    return ERROR_NOT_SUPPORTED;
}
void Device::Close(DWORD_PTR) {}
DWORD Device::Read(DWORD_PTR, void*, DWORD, DWORD* done) {
    *done = 0;
    return ERROR_NOT_SUPPORTED;
}
DWORD Device::Write(DWORD_PTR, const void*, DWORD, DWORD* done) {
    *done = 0;
    return ERROR_NOT_SUPPORTED;
}
DWORD Device::Seek(DWORD_PTR, LONG, DWORD, DWORD*) {
    return ERROR_NOT_SUPPORTED;
}
DWORD Device::IoControl(DWORD_PTR, DWORD, uint8_t*, DWORD, uint8_t*, DWORD, DWORD*) {
    return ERROR_NOT_SUPPORTED;
}

}  // namespace hs::devices
