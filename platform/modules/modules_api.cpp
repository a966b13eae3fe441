// LoadLibrary and its kin, over the process's module list.
#include <cstring>

#include "handset/host/kernel.h"
#include "handset/host/text.h"
#include "module_list.h"
#include "running_program.h"

using hs::modules::ModuleList;

extern "C" {

HMODULE LoadLibraryW(LPCWSTR lpLibFileName) {
    return ModuleList::Get().Load(lpLibFileName, 0);
}

// A file handle has no meaning here, so a non-null one is refused before the module list is
// touched.
HMODULE LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
    if (hFile) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return ModuleList::Get().Load(lpLibFileName, dwFlags);
}

BOOL FreeLibrary(HMODULE hLibModule) {
    return ModuleList::Get().Free(hLibModule);
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    if (!lpProcName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // An ordinal travels in the pointer itself, as a value below 0x10000. It has to be recognised
    // before anything reads the argument as a string: MAKEINTRESOURCE(12) goes on as a null name
    // and ordinal 12.
    if (IS_INTRESOURCE(lpProcName)) return ModuleList::Get().Proc(hModule, nullptr, LOWORD(lpProcName));
    return ModuleList::Get().Proc(hModule, lpProcName, 0);
}

FARPROC GetProcAddressW(HMODULE hModule, LPCWSTR lpProcName) {
    if (!lpProcName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (IS_INTRESOURCE(lpProcName)) return ModuleList::Get().Proc(hModule, nullptr, LOWORD(lpProcName));
    // The temporary UTF-8 string lives until the call returns, which is as long as its pointer is
    // used.
    return ModuleList::Get().Proc(hModule, hs::ToUtf8(lpProcName).c_str(), 0);
}

HMODULE GetModuleHandleW(LPCWSTR lpModuleName) {
    return ModuleList::Get().Handle(lpModuleName);
}

DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
    if (!lpFilename && nSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::wstring path;
    // A process handle names that process's program.
    const DWORD lastError = GetLastError();
    const bool process = hModule && hs::kernel::ProgramOfProcess(reinterpret_cast<HANDLE>(hModule), &path);
    // A handle that is no process is the common case, so whatever error the probe left is undone
    // before the module lookup.
    SetLastError(lastError);
    if (!process && !ModuleList::Get().CePath(hModule, &path)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    // The terminator must fit too: a path of 20 characters needs nSize 21, and nSize 20 takes the
    // truncating way below.
    if (path.size() < nSize) {
        std::wmemcpy(lpFilename, path.c_str(), path.size() + 1);
        return static_cast<DWORD>(path.size());
    }
    // Too small: as many characters as fit, without the terminator.
    if (nSize) std::wmemcpy(lpFilename, path.c_str(), nSize);
    // A null buffer with nSize 0 also ends here: nothing is copied and the result is 0 with this
    // error.
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
}

BOOL DisableThreadLibraryCalls(HMODULE hLibModule) {
    // Only the handle is checked, and the module's state stays as it is. Null is refused without
    // asking the list.
    if (!hLibModule || !ModuleList::Get().IsModule(hLibModule)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

void HandsetRegisterResources(const void* anchor, const unsigned char* blob, size_t size) {
    ModuleList::Get().RegisterResources(anchor, blob, size);
}

void HandsetRegisterExports(const void* anchor, const char* library, const HandsetExport* exports,
                            size_t count) {
    ModuleList::Get().RegisterExports(anchor, library, exports, count);
}

void HandsetRegisterEntry(const void* anchor, void* dso, BOOL (*entry)(HINSTANCE, DWORD, LPVOID)) {
    ModuleList::Get().RegisterEntry(anchor, dso, entry);
}

}  // extern "C"

namespace hs::modules {

HINSTANCE ProgramInstance() {
    return reinterpret_cast<HINSTANCE>(ProgramBase());
}

}  // namespace hs::modules
