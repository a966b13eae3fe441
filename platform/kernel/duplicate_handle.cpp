// DuplicateHandle within one process: one more reference of the process to the same object.
#include "handset/duplicate_handle.h"

#include "handset/errors.h"
#include "handset/handles.h"
#include "kernel_handle.h"
#include "objects.h"
#include "process_table.h"

using namespace hs::kernel;

namespace {

// Makes a second handle to an object the process already has a handle to. Both process handles
// must resolve to the calling process itself. The source handle is resolved, a reference is added
// under the kernel lock, and the new handle is built from that reference with the source's kind
// and mode.
bool IsThisProcess(HANDLE process) {
    Resolved r;
    if (!Resolve(process, &r, kProcess)) return false;
    uint32_t object = 0, gen = 0;
    MyProcessObject(&object, &gen);
    // The generation is compared too, as an object slot can be reused.
    return r.object == object && r.gen == gen;
}

}  // namespace

extern "C" BOOL DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle,
                                HANDLE hTargetProcessHandle, LPHANDLE lpTargetHandle, DWORD, BOOL,
                                DWORD dwOptions) {
    if (lpTargetHandle == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!IsThisProcess(hSourceProcessHandle) || !IsThisProcess(hTargetProcessHandle)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    Resolved r;
    if (!Resolve(hSourceHandle, &r)) return FALSE;
    uint32_t ref = 0;
    {
        KernelLock lock;
        // Checked again under the lock, since the object may have gone after Resolve.
        if (!Alive(r.object, r.gen)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        ref = AddRef(r.object, MyProc(), Mode(r.mode));
    }
    if (ref == 0) {
        SetLastError(TableFullError());
        return FALSE;
    }
    *lpTargetHandle = MakeHandle(r.object, r.gen, ref, r.kind, r.mode);
    // Closed last, when the new reference already keeps the object.
    if (dwOptions & DUPLICATE_CLOSE_SOURCE) CloseHandle(hSourceHandle);
    return TRUE;
}
