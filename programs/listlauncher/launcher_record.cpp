// The launcher record and the command line's slot.
#include "launcher_record.h"

#include <climits>
#include <cwctype>

#include "handset/clock.h"
#include "handset/registry.h"
#include "handset/strings.h"

namespace listlauncher {

namespace {

// Reads the slot from the command line and stores a chosen program under that slot's registry key.
// The two halves share no state: the slot is parsed first and handed back later together with the
// choice. The writer builds the key name from whatever number it gets, so the caller decides which
// slots may be written. It opens or creates the key, sets the values and closes the key again.
constexpr wchar_t kLauncherKey[] = L"\\SOFTWARE\\Qor\\Pelara2D\\Launcher";

void WriteString(HKEY key, const wchar_t* name, const std::wstring& value) {
    // REG_SZ data is counted in bytes and includes the terminator: "Chess" is stored as 6
    // characters, 12 bytes.
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   DWORD((value.size() + 1) * sizeof(WCHAR)));
}

}  // namespace

int SlotOfCommandLine(const wchar_t* commandLine) {
    if (!commandLine) return 0;
    const wchar_t* p = commandLine;
    while (*p == L' ' || *p == L'\t') ++p;
    bool negative = false;
    if (*p == L'-' || *p == L'+') negative = *p++ == L'-';
    long long value = 0;
    for (; *p >= L'0' && *p <= L'9'; ++p) {
        value = value * 10 + (*p - L'0');
        // Tested after each digit, so value stays far below the long long limit however many
        // digits follow; "2147483648" already returns INT_MAX, which is no slot.
        if (value > INT_MAX) return negative ? INT_MIN : INT_MAX;
    }
    return int(negative ? -value : value);
}

bool WriteLauncherRecord(int slot, const LauncherChoice& choice) {
    wchar_t keyName[MAX_PATH];
    StringCchPrintfW(keyName, MAX_PATH, L"%s\\%d", kLauncherKey, slot);
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyName, 0, nullptr, REG_OPTION_NON_VOLATILE, 0, nullptr, &key,
                        &disposition) != ERROR_SUCCESS)
        return false;
    RegSetValueExW(key, L"Type", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&choice.type),
                   sizeof choice.type);
    if (!choice.path.empty()) WriteString(key, L"Path", choice.path);
    if (!choice.iconPath.empty()) WriteString(key, L"IconPath", choice.iconPath);
    if (!choice.displayName.empty()) WriteString(key, L"DispName", choice.displayName);
    // Last: the shell's launcher tab watches this value and reads the rest when it changes.
    SYSTEMTIME now{};
    GetSystemTime(&now);
    wchar_t upTime[64];
    StringCchPrintfW(upTime, 64, L"%d,%d,%d,%d,%d,%d", now.wYear, now.wMonth, now.wDay, now.wHour,
                     now.wMinute, now.wSecond);
    WriteString(key, L"UpTime", upTime);
    RegCloseKey(key);
    return true;
}

}  // namespace listlauncher
