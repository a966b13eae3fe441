// Virtual memory of a process: blocks of address space reserved first and committed page by page,
// as the phone's programs use them for big pixel buffers that change size without the heap.
#pragma once

#include "handset/base.h"

#define MEM_COMMIT 0x00001000
#define MEM_RESERVE 0x00002000
#define MEM_DECOMMIT 0x00004000
#define MEM_RELEASE 0x00008000
#define MEM_TOP_DOWN 0x00100000

#define PAGE_NOACCESS 0x01
#define PAGE_READONLY 0x02
#define PAGE_READWRITE 0x04
#define PAGE_EXECUTE 0x10
#define PAGE_EXECUTE_READ 0x20
#define PAGE_EXECUTE_READWRITE 0x40
#define PAGE_GUARD 0x100
#define PAGE_NOCACHE 0x200

extern "C" {
// MEM_RESERVE: a new block (at lpAddress rounded down to 64 KiB when given), its pages without
// access. MEM_COMMIT: pages of a reserved block made usable, zero-filled when newly committed;
// with a NULL address (or with MEM_RESERVE too) a new block is reserved and committed at once.
// Committing outside a reservation fails with ERROR_INVALID_ADDRESS.
LPVOID VirtualAlloc(LPVOID lpAddress, SIZE_T dwSize, DWORD flAllocationType, DWORD flProtect);
// MEM_DECOMMIT: the pages of [lpAddress, lpAddress + dwSize) give their memory back and keep
// their addresses (dwSize 0: to the end of the block). MEM_RELEASE: the whole block, named by its
// base address with dwSize 0.
BOOL VirtualFree(LPVOID lpAddress, SIZE_T dwSize, DWORD dwFreeType);
}
