// What the assisted-GPS settings keep and read outside the dialog: the program's own key, the
// location kit's consent and permissions, the connection manager's lists and the layout sizes.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace zuzu {

constexpr wchar_t kSettingsKey[] = L"Software\\Qor\\SUPL ZUZU";
constexpr wchar_t kCllKey[] = L"SOFTWARE\\Google\\cll";
constexpr wchar_t kPermissionListKey[] = L"SOFTWARE\\Google\\cll\\permission list";
constexpr wchar_t kGeoServiceKey[] = L"SOFTWARE\\Qor\\QorGeoservice";
constexpr wchar_t kServicesName[] = L"services.exe";
constexpr int kTextChars = 260;
constexpr size_t kMaxPermissions = 64;

// Reads a DWORD of kSettingsKey (the key is created when missing); false when it cannot be read.
bool GetSettingDword(const wchar_t* name, DWORD* value);
bool SetSettingDword(const wchar_t* name, DWORD value);
// The text, at most 259 characters; empty when it cannot be read.
std::wstring GetSettingString(const wchar_t* name);
bool SetSettingString(const wchar_t* name, const wchar_t* value);
// EnableZUZU at start-up: missing (or unreadable) is 0, and 0 is written.
DWORD ReadEnableZuzuAtStart();
// A DWORD under a key that is only opened, never created.
bool ReadExistingDword(const wchar_t* key, const wchar_t* name, DWORD* value);
bool WriteExistingDword(const wchar_t* key, const wchar_t* name, DWORD value);
bool KeyExists(const wchar_t* key);

struct ComboConn {
    int index = 0;
    BOOL bConnWorks = FALSE;
    BOOL bHaveTried = FALSE;
    wchar_t CmNetworkName[kTextChars] = {};
    wchar_t GPRSConnectionName[kTextChars] = {};
};

// The destination networks that are never offered, compared on their first three parts.
extern const GUID kExcludedNetworks[5];
bool SameFirstParts(const GUID& a, const GUID& b);

// The connections to offer: per destination network (none of the excluded ones) its first
// connection, unless that is a desktop pass-through; *chosen the entry named `stored` (any case),
// left as it was when none is.
std::vector<ComboConn> FillComboConn(const wchar_t* stored, int* chosen);

struct PermissionEntry {
    DWORD value = 0;
    wchar_t name[kTextChars] = {};
};
// The first 64 sub-keys of the permission list; "services.exe" shows as servicesText when that is
// not empty.
std::vector<PermissionEntry> ReadPermissionList(const wchar_t* servicesText);
// Writes the entry's value under its program's name (the display name, or "services.exe").
void WritePermission(const PermissionEntry& entry, const wchar_t* servicesText);

// The nine layout sizes by the screen's width; a gauge from the style-metrics library replaces the
// margin and the spacing. Other widths: all 0.
struct Metrics {
    int margin = 0;
    int rowHeight = 0;
    int spacing = 0;
    int checkWidth = 0;
    int checkHeight = 0;
    int checkOffset = 0;
    int hitGrowth = 0;
    int barHeight = 0;
    int titleHeight = 0;
};
Metrics MetricsForWidth(int width, bool haveGauge, DWORD gauge);
// The style-metrics library's answer for `id`, loaded by name and released again.
bool AskStyleGauge(int id, DWORD* value);

}  // namespace zuzu
