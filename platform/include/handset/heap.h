// The process heap: blocks that outlive the call that made them and that another module frees
// (Pocket Outlook's property buffers). One heap per process; HeapCreate is not served.
#pragma once

#include "handset/base.h"

#define HEAP_ZERO_MEMORY 0x00000008

extern "C" {
HANDLE GetProcessHeap();
// NULL for another heap than the process heap, or when memory runs out.
LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes);
// FALSE for another heap; a NULL block is freed without a word.
BOOL HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem);
}  // extern "C"
