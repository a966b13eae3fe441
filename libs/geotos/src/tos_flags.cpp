/*
 * Keeps a process-wide copy of seven DWORD settings stored under HKEY_LOCAL_MACHINE. The first
 * call of Instance builds the table, giving each entry its initial value and then the stored one
 * where it can be read. Get answers from the copy and goes back to the registry only on request.
 * Set changes the copy first and the registry only when asked to write.
 */
#include "tos_flags.h"

namespace geotos {

namespace {

struct Entry {
    const wchar_t* subKey;
    const wchar_t* name;
    DWORD initial;
};

// The order must match CllTosFlag, because the enum value is the index both here and in values_.
constexpr Entry kEntries[7] = {
    {L"SOFTWARE\\Qor\\QorGeoService", L"DontShowAgreement", 0},
    {L"SOFTWARE\\Qor\\QorGeoService", L"ForAllQor", 0},
    {L"SOFTWARE\\Qor\\QorGeoService", L"OOBENoMagnifier", 1},
    {L"SOFTWARE\\Qor\\QorGeoService\\Used list", L"services.exe", 0},
    {L"SOFTWARE\\Google\\cll", L"tos accepted", 0},
    {L"SOFTWARE\\Google\\cll", L"idle collection", 0},
    {L"SOFTWARE\\Google\\cll\\permission list\\services.exe", L"services.exe", 0},
};

}  // namespace

CllTosFlags& CllTosFlags::Instance() {
    static CllTosFlags flags;
    return flags;
}

CllTosFlags::CllTosFlags() {
    for (int i = 0; i < 7; ++i) {
        values_[i] = kEntries[i].initial;
        Read(i);
    }
}

void CllTosFlags::Read(int index) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kEntries[index].subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, 0,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    DWORD value = 0, size = sizeof value;
    // A value shorter than four bytes fails the size check and a longer one fails the query, so
    // neither replaces the cached one.
    if (RegQueryValueExW(key, kEntries[index].name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value),
                         &size) == ERROR_SUCCESS &&
        size == sizeof value)
        values_[index] = value;
    RegCloseKey(key);
}

DWORD CllTosFlags::Get(int index, bool reread) {
    if (index < 0 || index > 6) return DWORD(-1);
    if (reread) Read(index);
    return values_[index];
}

void CllTosFlags::Set(int index, DWORD value, bool write) {
    if (index < 0 || index > 6) return;
    // The copy changes even when the key cannot be opened below.
    values_[index] = value;
    if (!write) return;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kEntries[index].subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, 0,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExW(key, kEntries[index].name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                   sizeof value);
    RegCloseKey(key);
}

}  // namespace geotos
