// qorStyleGauge.dll stand-in for the tests: answers the framework's image and font questions from
// HKLM\Software\QfwTest\StyleGauge\Image\<id> (FileName, Block, Flags, GridLeft, GridTop,
// GridRight, GridBottom), ...\Font\<id> (Face, Height, Color, Style) and ...\Style\<id> (Value);
// declines what is not there.
#include <cwchar>
#include <string>

#include "qfwStyleGauge.h"

namespace {
// Gives an open key that the caller must close, or null when the key is absent or may not be read.
// Image 7 is looked up as Software\QfwTest\StyleGauge\Image\7.
HKEY Open(const wchar_t* kind, int id) {
    const std::wstring name =
        std::wstring(L"Software\\QfwTest\\StyleGauge\\") + kind + L"\\" + std::to_wstring(id);
    HKEY key = nullptr;
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, name.c_str(), 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS
               ? key
               : nullptr;
}

// The fallback also stands in for a stored value of more than four bytes, since RegQueryValueExW
// then fails with ERROR_MORE_DATA.
DWORD Dword(HKEY key, const wchar_t* name, DWORD fallback) {
    DWORD value = 0, size = sizeof(value);
    return RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) ==
                   ERROR_SUCCESS
               ? value
               : fallback;
}

void Text(HKEY key, const wchar_t* name, wchar_t* out, DWORD characters) {
    // The size is in bytes and holds back one character, so the terminator written at the end
    // never cuts into the text that was read.
    DWORD size = (characters - 1) * sizeof(wchar_t);
    // A text too long for the buffer fails the same way as a missing one, so the result is empty
    // rather than a shortened name.
    if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(out), &size) != ERROR_SUCCESS)
        out[0] = 0;
    out[characters - 1] = 0;
}
}  // namespace

extern "C" __attribute__((visibility("default"))) int qorGetImageGauge(int id, ImageGaugeRecord* record) {
    HKEY key = Open(L"Image", id);
    if (!key || !record) return 1;
    Text(key, L"FileName", record->fileName, 260);
    // A key without Block still answers with a count of 1, while the other numbers default to 0.
    record->blockCount = Dword(key, L"Block", 1);
    record->imageFlags = Dword(key, L"Flags", 0);
    // The registry holds unsigned DWORDs; the casts bring negative margins back, so 0xFFFFFFFF
    // becomes -1.
    record->grid =
        RECT{static_cast<LONG>(Dword(key, L"GridLeft", 0)), static_cast<LONG>(Dword(key, L"GridTop", 0)),
             static_cast<LONG>(Dword(key, L"GridRight", 0)), static_cast<LONG>(Dword(key, L"GridBottom", 0))};
    RegCloseKey(key);
    return 0;
}

extern "C" __attribute__((visibility("default"))) int qorGetFontGauge(int id, FontGaugeRecord* record) {
    HKEY key = Open(L"Font", id);
    if (!key || !record) return 1;
    Text(key, L"Face", record->faceName, 260);
    record->height = static_cast<int>(Dword(key, L"Height", 0));
    record->color = Dword(key, L"Color", 0);
    record->style = Dword(key, L"Style", 0);
    RegCloseKey(key);
    return 0;
}

// Only a missing key is declined with 1; a key that exists without Value succeeds and answers 0.
extern "C" __attribute__((visibility("default"))) int qorGetStyleGauge(int id, DWORD* value) {
    HKEY key = Open(L"Style", id);
    if (!key || !value) return 1;
    *value = Dword(key, L"Value", 0);
    RegCloseKey(key);
    return 0;
}
