// QGS_IOControl over any request bytes and any buffer lengths, as any process may send them. The
// first two bytes choose the input and output lengths; the rest is the request.
#include <cstdint>
#include <cstring>
#include <vector>

#include "handset/devices.h"

extern "C" BOOL QGS_IOControl(DWORD_PTR, DWORD, PBYTE, DWORD, PBYTE, DWORD, PDWORD);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t inBytes = size_t(data[0]) % 64;
    const size_t outBytes = data[1] & 0x80 ? 848 + (data[1] & 0x3F) : size_t(data[1]) * 7;
    std::vector<uint8_t> in(data + 2, data + size);
    in.resize(inBytes);  // a copy of exactly the length the call names, so that reading past it is seen
    std::vector<uint8_t> out(outBytes, 0xCD);
    DWORD actual = 0;
    QGS_IOControl(1, IOCTL_SERVICE_CONTROL, in.empty() ? nullptr : in.data(), DWORD(in.size()),
                  out.empty() ? nullptr : out.data(), DWORD(out.size()), &actual);
    return 0;
}
