// QorGetIDColor.dll's stand-in: ordinal 1 names the device colour that picks the shell's image
// list, from HKLM\Software\Qor\QorGetIDColor "Color" ("Black" when unset).
#include <windows.h>

extern "C" void GetIDColor(wchar_t* buffer, int size) {
    if (buffer == nullptr || size <= 0) return;
    StringCchCopyW(buffer, size_t(size), L"Black");
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Qor\\QorGetIDColor", 0, 0, &key) != ERROR_SUCCESS)
        return;
    wchar_t colour[MAX_PATH] = {};
    DWORD type = 0;
    DWORD bytes = sizeof(colour) - sizeof(wchar_t);
    if (RegQueryValueExW(key, L"Color", nullptr, &type, reinterpret_cast<BYTE*>(colour), &bytes) ==
            ERROR_SUCCESS &&
        type == REG_SZ) {
        StringCchCopyW(buffer, size_t(size), colour);
    }
    RegCloseKey(key);
}
