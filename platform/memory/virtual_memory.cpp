// Reserved blocks are private anonymous mappings without access; committing opens pages for
// reading and writing, decommitting drops their memory (so a later commit sees zeros again) and
// closes them. The process's list of blocks tells a commit inside a reservation from one outside.
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <iterator>
#include <map>
#include <mutex>

#include "handset/errors.h"
#include "handset/virtual_memory.h"

namespace {

constexpr uintptr_t kGranularity = 64 * 1024;  // where blocks may start

// Guards the list of blocks and the mappings it describes. The helpers below do not lock, so
// VirtualAlloc and VirtualFree take it before they call Reserve, BlockOf or Decommit.
std::mutex g_lock;
// base -> size of every block this process reserved.
std::map<uintptr_t, uintptr_t>& Blocks() {
    // Never deleted, so calls made while static objects are being destroyed at exit still find the
    // list.
    static auto* blocks = new std::map<uintptr_t, uintptr_t>;
    return *blocks;
}

uintptr_t PageSize() {
    static const uintptr_t size = uintptr_t(sysconf(_SC_PAGESIZE));
    return size;
}

// [*begin, *end) widened to whole pages; false when it overflows.
bool PageRange(uintptr_t address, SIZE_T size, uintptr_t* begin, uintptr_t* end) {
    // The masks need a page size that is a power of two. With 4096-byte pages, address 0x11004 and
    // size 10 give 0x11000 to 0x12000.
    const uintptr_t page = PageSize();
    if (size > UINTPTR_MAX - address - page) return false;
    *begin = address & ~(page - 1);
    *end = (address + size + page - 1) & ~(page - 1);
    return true;
}

// The block holding all of [begin, end), or Blocks().end().
std::map<uintptr_t, uintptr_t>::iterator BlockOf(uintptr_t begin, uintptr_t end) {
    auto& blocks = Blocks();
    // upper_bound finds the first block that starts after begin, so only the one before it can
    // hold the range. A range that runs on into a neighbouring block is refused, as the end must
    // lie within the same entry.
    auto it = blocks.upper_bound(begin);
    if (it == blocks.begin()) return blocks.end();
    --it;
    if (end > it->first + it->second) return blocks.end();
    return it;
}

// Looks at the low byte only, so modifier bits above it are ignored. PROT_NONE is a valid answer
// for PAGE_NOACCESS, which is why an unknown value is reported through ok.
int HostProtection(DWORD protect, bool* ok) {
    *ok = true;
    switch (protect & 0xFF) {
        case PAGE_NOACCESS:
            return PROT_NONE;
        case PAGE_READONLY:
            return PROT_READ;
        case PAGE_READWRITE:
            return PROT_READ | PROT_WRITE;
        case PAGE_EXECUTE:
        case PAGE_EXECUTE_READ:
            return PROT_READ | PROT_EXEC;
        case PAGE_EXECUTE_READWRITE:
            return PROT_READ | PROT_WRITE | PROT_EXEC;
        default:
            *ok = false;
            return PROT_NONE;
    }
}

// Maps a closed block and enters its base and rounded size in Blocks(). On failure it returns null
// and records nothing; setting the last error is left to the caller.
void* Reserve(uintptr_t want, SIZE_T size) {
    const uintptr_t page = PageSize();
    // The upper limit also keeps the rounding and padding below from overflowing.
    if (size == 0 || size > (uintptr_t(1) << 46)) return nullptr;
    const uintptr_t bytes = (uintptr_t(size) + page - 1) & ~(page - 1);
    if (want) {
        want &= ~(kGranularity - 1);
        // MAP_FIXED_NOREPLACE fails if something is already mapped there, where MAP_FIXED would
        // silently replace it.
        void* p = mmap(reinterpret_cast<void*>(want), bytes, PROT_NONE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
        if (p == MAP_FAILED) return nullptr;
        if (uintptr_t(p) != want) {  // an old kernel took the address as a hint only
            munmap(p, bytes);
            return nullptr;
        }
        Blocks()[want] = bytes;
        return p;
    }
    // Over-reserve to start the block on the allocation granularity, then trim.
    const uintptr_t padded = bytes + kGranularity;
    void* p = mmap(nullptr, padded, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    const uintptr_t raw = uintptr_t(p);
    // For 0x2000 bytes, 0x12000 are mapped. If they land at 0x10003000, the base becomes
    // 0x10010000, and 0xD000 bytes before the block and 0x3000 after it are given back.
    const uintptr_t base = (raw + kGranularity - 1) & ~(kGranularity - 1);
    if (base > raw) munmap(p, base - raw);
    if (raw + padded > base + bytes)
        munmap(reinterpret_cast<void*>(base + bytes), raw + padded - base - bytes);
    Blocks()[base] = bytes;
    return reinterpret_cast<void*>(base);
}

bool Decommit(uintptr_t begin, uintptr_t end) {
    void* p = reinterpret_cast<void*>(begin);
    // MADV_DONTNEED drops the contents of private anonymous pages, so they read as zeros later;
    // mprotect alone would close them with the old bytes kept.
    return madvise(p, end - begin, MADV_DONTNEED) == 0 && mprotect(p, end - begin, PROT_NONE) == 0;
}

}  // namespace

extern "C" LPVOID VirtualAlloc(LPVOID lpAddress, SIZE_T dwSize, DWORD flAllocationType, DWORD flProtect) {
    bool protectOk;
    const int prot = HostProtection(flProtect, &protectOk);
    const DWORD kind = flAllocationType & (MEM_COMMIT | MEM_RESERVE);
    // The protection is checked even for a plain reservation, which does not use it. MEM_TOP_DOWN
    // is accepted but has no effect on placement.
    if (!protectOk || !kind || dwSize == 0 ||
        (flAllocationType & ~(MEM_COMMIT | MEM_RESERVE | MEM_TOP_DOWN))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(g_lock);
    const uintptr_t address = uintptr_t(lpAddress);
    // A commit without an address takes this path too, since it has no block to commit into.
    if ((kind & MEM_RESERVE) || !lpAddress) {
        void* block = Reserve(address, dwSize);
        if (!block) {
            SetLastError(address ? ERROR_INVALID_ADDRESS : ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        if (!(kind & MEM_COMMIT)) return block;
        // Opens the recorded size, which is dwSize rounded up to whole pages.
        if (prot != PROT_NONE && mprotect(block, Blocks()[uintptr_t(block)], prot) != 0) {
            // The unmapping comes first because it reads the size from the entry that is then
            // erased.
            munmap(block, Blocks()[uintptr_t(block)]);
            Blocks().erase(uintptr_t(block));
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        return block;
    }
    uintptr_t begin, end;
    if (!PageRange(address, dwSize, &begin, &end) || BlockOf(begin, end) == Blocks().end()) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return nullptr;
    }
    // Committing pages that are already open changes only their protection; their contents stay.
    if (mprotect(reinterpret_cast<void*>(begin), end - begin, prot) != 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Returns the start of the first page, which may lie below the address asked for.
    return reinterpret_cast<void*>(begin);
}

extern "C" BOOL VirtualFree(LPVOID lpAddress, SIZE_T dwSize, DWORD dwFreeType) {
    const uintptr_t address = uintptr_t(lpAddress);
    // The type is compared as a whole, so both flags together are refused.
    if (!lpAddress || (dwFreeType != MEM_DECOMMIT && dwFreeType != MEM_RELEASE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(g_lock);
    auto& blocks = Blocks();
    if (dwFreeType == MEM_RELEASE) {
        // An exact lookup: an address inside a block does not release it.
        auto it = blocks.find(address);
        if (dwSize != 0 || it == blocks.end()) {
            SetLastError(dwSize != 0 ? ERROR_INVALID_PARAMETER : ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        munmap(lpAddress, it->second);
        blocks.erase(it);
        return TRUE;
    }
    uintptr_t begin, end;
    auto it = blocks.end();
    if (dwSize == 0) {
        // Size 0 runs from the address's page to the end of its block: in a block from 0x10000 to
        // 0x20000, address 0x12345 closes 0x12000 to 0x20000.
        it = BlockOf(address, address + 1);
        begin = address & ~(PageSize() - 1);
        end = it == blocks.end() ? 0 : it->first + it->second;
    } else if (PageRange(address, dwSize, &begin, &end)) {
        it = BlockOf(begin, end);
    }
    // Also catches a failed PageRange, which leaves begin and end unset. The entry stays in the
    // list after a decommit, so the pages can be committed again.
    if (it == blocks.end()) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return FALSE;
    }
    if (!Decommit(begin, end)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}
