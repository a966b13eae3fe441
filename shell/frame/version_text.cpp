/*
 * Turns a file's version resource and the system language id into text, reporting by the return
 * value whether there is one.
 */
#include "frame/version_text.h"

#include <new>

// The text is emptied before anything can fail, so a caller never sees an old value after a false
// result.
bool GetFileVersionString(CStr* text, const wchar_t* path) {
    if (text == nullptr) return false;
    text->Assign(L"");
    if (path == nullptr) return false;
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(path, &handle);
    if (size == 0) return false;
    BYTE* block = new (std::nothrow) BYTE[size];
    if (block == nullptr) return false;
    bool found = false;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (GetFileVersionInfoW(path, handle, size, block) &&
        VerQueryValueW(block, L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed != nullptr &&
        length >= sizeof(VS_FIXEDFILEINFO)) {
        // Each 32-bit half packs two 16-bit numbers: dwFileVersionMS 0x00050002 gives "5.2".
        found = text->Format(L"%d.%d.%d.%d", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                             HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS)) != FALSE;
    }
    delete[] block;
    return found;
}

bool GetLanguageIdString(CStr* text) {
    return text != nullptr && text->Format(L"%.4x", unsigned(GetSystemDefaultLangID())) != FALSE;
}
