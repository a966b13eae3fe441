/*
 * Reads and writes the registry values behind the assisted-GPS settings, asks the connection
 * manager which connections can be offered, and supplies the layout sizes. The Get/Set helpers
 * work under kSettingsKey and create that key when it is missing, while the Existing pair only
 * opens a key and fails when it is not there. The permission functions build on that pair:
 * ReadPermissionList turns sub-keys into entries for display, and WritePermission maps an entry's
 * name back to its sub-key. No registry handle or library outlives the call that opened it.
 */
#include "agps_settings.h"

#include <cwchar>
#include <memory>

#include "handset/connmgr.h"
#include "handset/state_notify.h"
#include "zuzu_log.h"

namespace zuzu {

namespace {

// Only the key's existence matters here, so the handle is closed at once; the Registry helpers
// take the root and path again. A key that already exists is just opened and keeps its values.
bool EnsureSettingsKey() {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, 0, 0, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
        ZUZU_LOG(L"RegCreateKeyEx-REG_PATH Failed");
        return false;
    }
    RegCloseKey(key);
    return true;
}

}  // namespace

bool GetSettingDword(const wchar_t* name, DWORD* value) {
    if (!EnsureSettingsKey()) return false;
    return SUCCEEDED(RegistryGetDWORD(HKEY_LOCAL_MACHINE, kSettingsKey, name, value));
}

bool SetSettingDword(const wchar_t* name, DWORD value) {
    return EnsureSettingsKey() && SUCCEEDED(RegistrySetDWORD(HKEY_LOCAL_MACHINE, kSettingsKey, name, value));
}

std::wstring GetSettingString(const wchar_t* name) {
    wchar_t text[kTextChars] = {};
    if (!EnsureSettingsKey() ||
        FAILED(RegistryGetString(HKEY_LOCAL_MACHINE, kSettingsKey, name, text, kTextChars)))
        return L"";
    text[kTextChars - 1] = L'\0';
    return text;
}

bool SetSettingString(const wchar_t* name, const wchar_t* value) {
    return EnsureSettingsKey() && SUCCEEDED(RegistrySetString(HKEY_LOCAL_MACHINE, kSettingsKey, name, value));
}

DWORD ReadEnableZuzuAtStart() {
    DWORD enable = 0;
    // A stored value goes back as it is, not reduced to 0 or 1. Writing 0 after a failed read lets
    // the next start find a value.
    if (GetSettingDword(L"EnableZUZU", &enable)) return enable;
    ZUZU_LOG(L"GetIsEnableZUZUFromReg-RegistryGetDWORD Failed");
    SetSettingDword(L"EnableZUZU", 0);
    return 0;
}

bool ReadExistingDword(const wchar_t* key, const wchar_t* name, DWORD* value) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    DWORD type = 0, size = sizeof(DWORD), read = 0;
    const LONG rc = RegQueryValueExW(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(&read), &size);
    RegCloseKey(opened);
    // A value of another type or length is refused, for example a string that happens to fill four
    // bytes. *value is assigned only after this check, so the caller's default survives a failure.
    if (rc != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(DWORD)) return false;
    *value = read;
    return true;
}

bool WriteExistingDword(const wchar_t* key, const wchar_t* name, DWORD value) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_WRITE, &opened) != ERROR_SUCCESS) return false;
    const LONG rc =
        RegSetValueExW(opened, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(opened);
    return rc == ERROR_SUCCESS;
}

bool KeyExists(const wchar_t* key) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    RegCloseKey(opened);
    return true;
}

// The last eight bytes stay zero because SameFirstParts does not compare Data4.
const GUID kExcludedNetworks[5] = {
    {0x436EF144, 0xB4FB, 0x4863, {}}, {0x7022E968, 0x5A97, 0x4051, {}}, {0xF28D1F74, 0x72BE, 0x4394, {}},
    {0xA1182988, 0x0D73, 0x439E, {}}, {0xADB0B001, 0x10B5, 0x3F39, {}},
};

bool SameFirstParts(const GUID& a, const GUID& b) {
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3;
}

// An entry's index is its position in the result: if the second of three destinations is skipped,
// the other two get 0 and 1. Should two entries match `stored`, the later one is chosen.
std::vector<ComboConn> FillComboConn(const wchar_t* stored, int* chosen) {
    std::vector<ComboConn> out;
    // The detailed status is asked once: its size first, then the list.
    DWORD bytes = 0;
    // `status` points into this buffer, so it has to live until the loop over the destinations is
    // done.
    std::unique_ptr<uint8_t[]> buffer;
    const CONNMGR_CONNECTION_DETAILED_STATUS* status = nullptr;
    // The call without a buffer is expected to fail and to report the size needed. If either call
    // fails, `status` stays null, no destination finds a connection and the result is empty.
    if (ConnMgrQueryDetailedStatus(nullptr, &bytes) == HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER) &&
        bytes > 0) {
        buffer.reset(new uint8_t[bytes]);
        auto* list = reinterpret_cast<CONNMGR_CONNECTION_DETAILED_STATUS*>(buffer.get());
        if (SUCCEEDED(ConnMgrQueryDetailedStatus(list, &bytes))) status = list;
    }
    CONNMGR_DESTINATION_INFO destination;
    for (int i = 0; ConnMgrEnumDestinations(i, &destination) == S_OK; ++i) {
        bool excluded = false;
        for (const GUID& e : kExcludedNetworks) excluded = excluded || SameFirstParts(e, destination.guid);
        if (excluded) continue;
        const CONNMGR_CONNECTION_DETAILED_STATUS* connection = status;
        while (connection && !SameFirstParts(connection->guidDestNet, destination.guid))
            connection = connection->pNext;
        if (!connection || !connection->szDescription) continue;
        ComboConn entry;
        entry.index = int(out.size());
        wcsncpy(entry.CmNetworkName, destination.szDescription, kTextChars - 1);
        entry.CmNetworkName[std::min<size_t>(CONNMGR_MAX_DESC - 1, kTextChars - 1)] = L'\0';
        wcsncpy(entry.GPRSConnectionName, connection->szDescription, kTextChars - 1);
        // 18 is the length of the literal, so this is a prefix test and a longer name that begins
        // this way is skipped too. It comes before push_back, so the index is free for the next
        // entry.
        if (wcsncmp(entry.GPRSConnectionName, L"CurrentDTPTNetwork", 18) == 0) continue;
        if (stored && _wcsicmp(entry.GPRSConnectionName, stored) == 0) *chosen = entry.index;
        out.push_back(entry);
    }
    return out;
}

std::vector<PermissionEntry> ReadPermissionList(const wchar_t* servicesText) {
    std::vector<PermissionEntry> out;
    HKEY list = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPermissionListKey, 0, KEY_READ, &list) != ERROR_SUCCESS)
        return out;
    // The limit counts sub-keys looked at, not entries returned: one skipped for an error still
    // uses up one of the 64.
    for (DWORD i = 0; i < kMaxPermissions; ++i) {
        wchar_t name[kTextChars];
        // RegEnumKeyExW overwrites `chars` with the name's length, so it is set anew for each
        // sub-key.
        DWORD chars = kTextChars;
        const LONG rc = RegEnumKeyExW(list, i, name, &chars, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS) continue;  // a name too long for the entry, and the like
        PermissionEntry entry;
        const std::wstring key = std::wstring(kPermissionListKey) + L"\\" + name;
        // The value has the same name as the sub-key it lies in. One that cannot be read is listed
        // as 0.
        if (!ReadExistingDword(key.c_str(), name, &entry.value)) entry.value = 0;
        const bool services = wcscmp(name, kServicesName) == 0 && servicesText && *servicesText;
        wcsncpy(entry.name, services ? servicesText : name, kTextChars - 1);
        out.push_back(entry);
    }
    RegCloseKey(list);
    return out;
}

void WritePermission(const PermissionEntry& entry, const wchar_t* servicesText) {
    // Undoes the renaming of ReadPermissionList, so both need the same servicesText; with another
    // text the display name would be taken for the sub-key.
    const wchar_t* name =
        servicesText && *servicesText && wcscmp(entry.name, servicesText) == 0 ? kServicesName : entry.name;
    const std::wstring key = std::wstring(kPermissionListKey) + L"\\" + name;
    if (!WriteExistingDword(key.c_str(), name, entry.value))
        ZUZU_LOG(L"fnSetGooglePermissionListValue Failed");
}

// The numbers follow the field order of Metrics: at width 240 the margin is 8, the row height 40
// and the check box 22 x 22. At width 480 a gauge of 20 turns margin and spacing from 15 into 20
// and leaves the other sizes. An unlisted width returns before the gauge is applied.
Metrics MetricsForWidth(int width, bool haveGauge, DWORD gauge) {
    Metrics m;
    if (width == 240 || width == 320) {
        m = {8, 40, 8, 22, 22, 4, 8, 26, 18};
    } else if (width == 480 || width == 640 || width == 800) {
        m = {15, 72, 15, 43, 37, 2, 15, 52, 50};
    } else {
        return m;
    }
    if (haveGauge) m.margin = m.spacing = int(gauge);
    return m;
}

bool AskStyleGauge(int id, DWORD* value) {
    HMODULE library = LoadLibraryW(L"qorStyleGauge.dll");
    if (!library) {
        ZUZU_LOG(L"Loading qorStyleGauge.dll Failed");
        return false;
    }
    using Proc = int (*)(int, DWORD*);
    auto proc = reinterpret_cast<Proc>(GetProcAddressW(library, L"qorGetStyleGauge"));
    // The answer is taken before FreeLibrary, since `proc` must not be called once the library is
    // gone. A return of 0 means that *value was filled.
    const bool answered = proc && proc(id, value) == 0;
    FreeLibrary(library);
    return answered;
}

}  // namespace zuzu
