#include "handset/handles.h"

#include "handset/errors.h"
#include "handset/host/handles.h"

extern "C" BOOL CloseHandle(HANDLE hObject) {
    // Pseudo handles of the current process and thread are never in the table.
    auto value = reinterpret_cast<uintptr_t>(hObject);
    if (value == 0x42 || value == 0x41) return TRUE;
    return hs::RemoveHandle(hObject) ? TRUE : FALSE;
}
