// ShelfView: starts the device's folder view with this program's own command line, unless a
// stress test runs on the device. Installed as QorShelfView.exe beside the program it starts.
#include <vector>

#include "handset/files.h"
#include "handset/handles.h"
#include "handset/kernel.h"
#include "handset/registry.h"

namespace {

constexpr DWORD kNewConsole = 0x10;  // the folder view runs on its own

bool IsStressTestRunning() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"\\Software\\Qor", 0, 0, &key) == ERROR_SUCCESS) {
        DWORD value = 0, type = 0, size = sizeof value;
        const LONG read =
            RegQueryValueExW(key, L"IsHopperRunning", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
        RegCloseKey(key);
        if (read == ERROR_SUCCESS && type == REG_DWORD && value == 1) return true;
    }
    WIN32_FIND_DATAW data{};
    HANDLE search = FindFirstFileW(L"\\testlog\\hopper.log", &data);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
}

}  // namespace

int main() {
    if (IsStressTestRunning()) return 0;
    const wchar_t* own = GetCommandLineW();
    std::vector<wchar_t> commandLine(own, own + wcslen(own) + 1);
    PROCESS_INFORMATION process{};
    if (CreateProcessW(L"\\Windows\\ShelfView.exe", commandLine.data(), nullptr, nullptr, FALSE, kNewConsole,
                       nullptr, nullptr, nullptr, &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    return 0;
}
