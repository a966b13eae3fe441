// A second handle to a kernel object of this process, for instance a real handle to the calling
// thread that another thread can use (GetCurrentThread answers a pseudo handle).
#pragma once

#include "handset/base.h"

#define DUPLICATE_CLOSE_SOURCE 0x00000001
#define DUPLICATE_SAME_ACCESS 0x00000002

extern "C" {
// Source and target process must both be this process (ERROR_NOT_SUPPORTED otherwise); the new
// handle has the source's access whatever dwDesiredAccess says, and is closed with CloseHandle.
BOOL DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle, HANDLE hTargetProcessHandle,
                     LPHANDLE lpTargetHandle, DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwOptions);
}
