// The user's and the system's language settings, read from the registry at each call so that a
// change made by the settings programs shows at once in every process.
#include "handset/locale.h"
#include "handset/registry.h"
#include "locale_data.h"

namespace {

constexpr LANGID kUsEnglish = 0x0409;

DWORD ReadDword(HKEY root, LPCWSTR path, LPCWSTR name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return 0;
    DWORD value = 0;
    DWORD type = 0;
    DWORD size = sizeof value;
    LONG status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
    RegCloseKey(key);
    return (status == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value) ? value : 0;
}

// A stored locale without a language of its own (0, the default ids) means US English.
LCID StoredLocale(LPCWSTR name) {
    DWORD value = ReadDword(HKEY_LOCAL_MACHINE, L"nls", name);
    LANGID language = LANGIDFROMLCID(value);
    if (PRIMARYLANGID(language) == LANG_NEUTRAL || (value >> 20) != 0) return kUsEnglish;
    return value;
}

}  // namespace

extern "C" LANGID GetUserDefaultUILanguage() {
    LANGID language = LOWORD(ReadDword(HKEY_CURRENT_USER, L"MUI", L"CurLang"));
    return PRIMARYLANGID(language) == LANG_NEUTRAL ? kUsEnglish : language;
}

extern "C" LCID GetUserDefaultLCID() {
    return StoredLocale(L"DefaultLCID");
}

extern "C" LCID GetSystemDefaultLCID() {
    return StoredLocale(L"SystemLCID");
}

extern "C" LANGID GetUserDefaultLangID() {
    return LANGIDFROMLCID(GetUserDefaultLCID());
}

extern "C" LANGID GetSystemDefaultLangID() {
    return LANGIDFROMLCID(GetSystemDefaultLCID());
}
