// The process heap over the C library's allocator: one heap, so its handle is a fixed mark.
#include <cstdlib>

#include "handset/heap.h"

namespace {
HANDLE const kProcessHeap = reinterpret_cast<HANDLE>(0x48454150);  // "HEAP"
}

extern "C" HANDLE GetProcessHeap() {
    return kProcessHeap;
}

extern "C" LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes) {
    if (hHeap != kProcessHeap) return nullptr;
    size_t bytes = dwBytes ? dwBytes : 1;
    return (dwFlags & HEAP_ZERO_MEMORY) ? std::calloc(1, bytes) : std::malloc(bytes);
}

extern "C" BOOL HeapFree(HANDLE hHeap, DWORD, LPVOID lpMem) {
    if (hHeap != kProcessHeap) return FALSE;
    std::free(lpMem);
    return TRUE;
}
