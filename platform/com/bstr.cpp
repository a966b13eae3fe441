// BSTR: the length in bytes in the DWORD before the first character, a zero WCHAR after the
// last. The block comes from the heap, as task memory does.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "handset/com.h"

namespace {

constexpr size_t kPrefix = sizeof(DWORD);
// The longest string whose block size still fits the 32-bit length with room for the rest.
constexpr size_t kMaxBytes = UINT32_MAX - 2 * sizeof(WCHAR) - kPrefix;

// A block for `bytes` bytes of text; everything after the text is zero up to the next whole
// character and one terminating character beyond it.
BSTR AllocateBytes(const void* text, size_t bytes) {
    if (bytes > kMaxBytes) return nullptr;
    size_t padded = (bytes + sizeof(WCHAR) - 1) / sizeof(WCHAR) * sizeof(WCHAR);
    auto* block = static_cast<uint8_t*>(std::malloc(kPrefix + padded + sizeof(WCHAR)));
    if (!block) return nullptr;
    DWORD length = DWORD(bytes);
    std::memcpy(block, &length, kPrefix);
    uint8_t* chars = block + kPrefix;
    if (text) {
        std::memcpy(chars, text, bytes);
    } else {
        std::memset(chars, 0, bytes);
    }
    std::memset(chars + bytes, 0, padded - bytes + sizeof(WCHAR));
    return reinterpret_cast<BSTR>(chars);
}

uint8_t* BlockOf(BSTR text) {
    return reinterpret_cast<uint8_t*>(text) - kPrefix;
}

}  // namespace

extern "C" BSTR SysAllocString(const OLECHAR* psz) {
    if (!psz) return nullptr;
    return AllocateBytes(psz, std::wcslen(psz) * sizeof(WCHAR));
}

extern "C" BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
    if (size_t(ui) > kMaxBytes / sizeof(WCHAR)) return nullptr;
    return AllocateBytes(strIn, size_t(ui) * sizeof(WCHAR));
}

extern "C" BSTR SysAllocStringByteLen(LPCSTR psz, UINT len) {
    return AllocateBytes(psz, len);
}

extern "C" INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) {
    if (!pbstr) return FALSE;
    // The new text may lie inside the old string: copy it before the old one goes.
    BSTR fresh = SysAllocStringLen(psz, len);
    if (!fresh) return FALSE;
    SysFreeString(*pbstr);
    *pbstr = fresh;
    return TRUE;
}

extern "C" INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
    if (!pbstr) return FALSE;
    if (!psz) {
        SysFreeString(*pbstr);
        *pbstr = nullptr;
        return TRUE;
    }
    return SysReAllocStringLen(pbstr, psz, UINT(std::wcslen(psz)));
}

extern "C" void SysFreeString(BSTR bstrString) {
    if (bstrString) std::free(BlockOf(bstrString));
}

extern "C" UINT SysStringByteLen(BSTR bstr) {
    if (!bstr) return 0;
    DWORD length = 0;
    std::memcpy(&length, BlockOf(bstr), kPrefix);
    return length;
}

extern "C" UINT SysStringLen(BSTR pbstr) {
    return SysStringByteLen(pbstr) / sizeof(WCHAR);
}
