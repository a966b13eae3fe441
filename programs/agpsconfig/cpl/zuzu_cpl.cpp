// ZuzuConfigCPL: the control-panel item that opens the assisted-GPS settings. Its name comes from the
// settings program's language module, which the applet loads while the control panel has it open.
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "handset/cpl.h"

// The C linkage keeps the name unmangled and the visibility exports it, since the control panel
// looks up CPlApplet by name.
#define CPL_API extern "C" __attribute__((visibility("default")))

namespace {

constexpr wchar_t kSettingsKey[] = L"SOFTWARE\\Qor\\SUPL ZUZU";
constexpr wchar_t kSettingsProgram[] = L"\\Windows\\ZuzuConfig.exe";
constexpr int kIconId = 104;
constexpr UINT kNameAssistedGps = 324;
constexpr UINT kNameGps = 326;

HINSTANCE g_instance = nullptr;
HMODULE g_language = nullptr;
int g_initCount = 0;

// The interface language's module first, then the English one.
HMODULE LoadLanguageModule() {
    // 0 stands for a language that could not be read. The name built from it is
    // ZuzuConfig.exe.00.mui, and if that does not load, the English module is tried.
    DWORD language = 0;
    HKEY mui = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"MUI", 0, 0, &mui) == ERROR_SUCCESS) {
        DWORD size = sizeof(language);
        DWORD type = 0;
        if (RegQueryValueExW(mui, L"CurLang", nullptr, &type, reinterpret_cast<BYTE*>(&language), &size) !=
                ERROR_SUCCESS ||
            type != REG_DWORD) {
            language = 0;
        }
        RegCloseKey(mui);
    }
    wchar_t name[MAX_PATH];
    // The language goes in as hexadecimal after a fixed 0: 0x407 gives ZuzuConfig.exe.0407.mui.
    swprintf(name, MAX_PATH, L"ZuzuConfig.exe.0%x.mui", static_cast<unsigned>(language & 0xFFFF));
    HMODULE module = LoadLibraryW(name);
    if (module == nullptr) module = LoadLibraryW(L"ZuzuConfig.exe.0409.mui");
    return module;
}

// 1 and 2 as stored; anything else, and a value that cannot be read (then written as 0), is 0.
DWORD GetShowPart() {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, 0, 0, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
        return 0;
    }
    DWORD value = 0;
    DWORD size = sizeof(value);
    DWORD type = 0;
    if (RegQueryValueExW(key, L"ShowPart", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(value)) {
        value = 0;
        RegSetValueExW(key, L"ShowPart", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    }
    RegCloseKey(key);
    // A stored 7, say, is returned as 0 but stays 7 in the registry; only an unreadable value is
    // overwritten.
    return value == 1 || value == 2 ? value : 0;
}

// ShowPart is read on each inquiry, so a change shows the next time the control panel asks. The
// name stays empty when no language module was loaded, and is otherwise cut to fit 32 characters
// with its terminator.
void FillItem(NEWCPLINFO* info) {
    info->dwSize = sizeof(NEWCPLINFO);
    info->dwFlags = 0;
    info->dwHelpContext = 0;
    info->lData = kIconId;
    info->hIcon = LoadIconW(g_instance, MAKEINTRESOURCE(kIconId));
    info->szName[0] = L'\0';
    UINT nameId = GetShowPart() == 1 ? kNameGps : kNameAssistedGps;
    if (g_language != nullptr) LoadStringW(g_language, nameId, info->szName, 32);
    info->szHelpFile[0] = L'\0';
}

// True means that the program was started; the applet does not wait for it to end.
bool StartSettings() {
    SHELLEXECUTEINFO execute = {};
    execute.cbSize = sizeof(execute);
    execute.lpVerb = L"Open";
    execute.lpFile = kSettingsProgram;
    execute.lpParameters = L"";
    execute.nShow = SW_SHOW;
    return ShellExecuteEx(&execute) != FALSE;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    // Kept for the icon, which comes from the applet's own module, while the name comes from the
    // language module.
    if (reason == DLL_PROCESS_ATTACH) g_instance = instance;
    return TRUE;
}

CPL_API LONG WINAPI CPlApplet(HWND, UINT message, LPARAM lParam1, LPARAM lParam2) {
    switch (message) {
        case CPL_INIT:
            // Loads and frees are paired by count: after two CPL_INIT and one CPL_EXIT the module
            // stays loaded, and the second CPL_EXIT frees it. A module that fails to load does not
            // stop the applet, as 1 is returned regardless.
            if (g_initCount == 0) g_language = LoadLanguageModule();
            ++g_initCount;
            return 1;
        case CPL_GETCOUNT:
            return 1;
        case CPL_DBLCLK:
            return StartSettings() ? 1 : 0;
        case CPL_EXIT:
            --g_initCount;
            if (g_initCount == 0 && g_language != nullptr) {
                FreeLibrary(g_language);
                g_language = nullptr;
            }
            return 0;
        case CPL_NEWINQUIRE:
            if (lParam2 != 0) FillItem(reinterpret_cast<NEWCPLINFO*>(lParam2));
            return 0;
        case CPL_IDNAME:
            // Only item 0 exists, in line with the count of 1 above. The caller's buffer must hold
            // 14 characters, the terminator included.
            if (lParam1 == 0 && lParam2 != 0) wcscpy(reinterpret_cast<wchar_t*>(lParam2), L"ZuzuConfigCPL");
            return 0;
        default:
            return 0;
    }
}
