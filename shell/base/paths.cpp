/*
 * Looks a path up by searching the file system, and builds paths inside the Windows directory.
 */
#include "base/paths.h"

BOOL FileExists(const wchar_t* path) {
    if (path == nullptr) return FALSE;
    WIN32_FIND_DATAW data;
    // A directory, or a wildcard pattern with a match, counts as found too.
    HANDLE search = FindFirstFileW(path, &data);
    if (search == INVALID_HANDLE_VALUE) return FALSE;
    FindClose(search);
    return TRUE;
}

HRESULT BuildWindowsPath(const wchar_t* fileName, CStr& path) {
    if (fileName == nullptr) return E_INVALIDARG;
    return path.Format(L"%s%s", L"\\Windows\\", fileName) ? S_OK : E_FAIL;
}
