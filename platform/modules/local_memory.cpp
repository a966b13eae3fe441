// LocalAlloc and its kin: heap blocks whose handle is their address, with a small header that
// knows the block's size and tells a block of ours from any other pointer.
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <limits>

#include "handset/modules.h"

namespace {
constexpr uint64_t kLive = 0x4C4F43414C4D454DULL;  // "LOCALMEM"
constexpr uint64_t kFreed = 0x667265656C6F6361ULL;

// Two 8-byte fields fill exactly 16 bytes, so the address just past the header is as well aligned
// as the one the heap returned.
struct alignas(16) Header {
    uint64_t magic;
    // The bytes the caller asked for, without the header; the heap's own block may be larger.
    uint64_t size;
};
static_assert(sizeof(Header) == 16, "blocks keep the heap's 16-byte alignment");

Header* HeaderOf(HLOCAL block) {
    // A misaligned pointer cannot be one of our handles, so it is turned away before the 16 bytes
    // in front of it are read.
    if (!block || reinterpret_cast<uintptr_t>(block) % alignof(Header) != 0) return nullptr;
    Header* h = static_cast<Header*>(block) - 1;
    return h->magic == kLive ? h : nullptr;
}

bool SizeOk(SIZE_T bytes) {
    // Keeps the later sizeof(Header) + bytes from wrapping round to a tiny allocation.
    return bytes <= std::numeric_limits<SIZE_T>::max() - sizeof(Header);
}
}  // namespace

extern "C" {

HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes) {
    if (uFlags & ~static_cast<UINT>(LMEM_MOVEABLE | LMEM_ZEROINIT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!SizeOk(uBytes)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The header is part of the allocation, so a request for zero bytes still yields a handle of
    // its own.
    void* raw = (uFlags & LMEM_ZEROINIT) ? std::calloc(1, sizeof(Header) + uBytes)
                                         : std::malloc(sizeof(Header) + uBytes);
    if (!raw) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* h = static_cast<Header*>(raw);
    h->magic = kLive;
    h->size = uBytes;
    return h + 1;
}

HLOCAL LocalReAlloc(HLOCAL hMem, SIZE_T uBytes, UINT uFlags) {
    Header* h = HeaderOf(hMem);
    if (!h) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!SizeOk(uBytes)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    SIZE_T old = h->size;
    // Growing a fixed block from 100 to 104 bytes works only if the heap block has at least 16 +
    // 104 = 120 usable bytes.
    if (uBytes > old && !(uFlags & LMEM_MOVEABLE) && malloc_usable_size(h) < sizeof(Header) + uBytes) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);  // a fixed block must grow where it is
        return nullptr;
    }
    // Shrinking just records the smaller size; nothing goes back to the heap and the handle stays
    // the same.
    if (uBytes <= old || malloc_usable_size(h) >= sizeof(Header) + uBytes) {
        if (uBytes > old && (uFlags & LMEM_ZEROINIT))
            std::memset(reinterpret_cast<char*>(h + 1) + old, 0, uBytes - old);
        h->size = uBytes;
        return hMem;
    }
    // If realloc fails, the old block and its handle remain valid, so the header is left as it
    // was.
    auto* moved = static_cast<Header*>(std::realloc(h, sizeof(Header) + uBytes));
    if (!moved) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (uFlags & LMEM_ZEROINIT) std::memset(reinterpret_cast<char*>(moved + 1) + old, 0, uBytes - old);
    moved->size = uBytes;
    return moved + 1;
}

HLOCAL LocalFree(HLOCAL hMem) {
    // Null is accepted as a success; on failure the handle itself comes back, so null means freed.
    if (!hMem) return nullptr;
    Header* h = HeaderOf(hMem);
    if (!h) {
        SetLastError(ERROR_INVALID_HANDLE);
        return hMem;
    }
    h->magic = kFreed;
    std::free(h);
    return nullptr;
}

SIZE_T LocalSize(HLOCAL hMem) {
    Header* h = HeaderOf(hMem);
    if (!h) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // A zero-byte block also gives 0, but without setting the last error.
    return h->size;
}

}  // extern "C"
