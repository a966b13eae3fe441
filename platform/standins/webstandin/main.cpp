// \Windows\webstandin.exe: the handset's stand-in for the web services the system talks to (the
// forecast partner first). Started by the boot from the start list, with its launch number as the
// command line. It listens on the loopback address and points the host names it serves (the value
// names of HKLM "Software\Handset\WebStandIn\Hosts", each with a note of the service) at itself in
// the handset's host name table, on the port the table already names for the first of them when
// that port is free.
#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "handset/init.h"
#include "handset/host/text.h"
#include "standin_log.h"
#include "web_server.h"

namespace {

constexpr wchar_t kServedKey[] = L"Software\\Handset\\WebStandIn\\Hosts";
constexpr wchar_t kHostsKey[] = L"Software\\Handset\\Hosts";

std::vector<std::wstring> ServedHosts() {
    std::vector<std::wstring> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kServedKey, 0, 0, &key) != ERROR_SUCCESS) return names;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD length = sizeof name / sizeof name[0];
        if (RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    RegCloseKey(key);
    return names;
}

// The port the host table names for a host, 0 when it names none.
uint16_t TablePort(const std::wstring& host) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kHostsKey, 0, 0, &key) != ERROR_SUCCESS) return 0;
    wchar_t target[256] = {};
    DWORD size = sizeof target - sizeof(wchar_t);
    DWORD type = 0;
    unsigned long port = 0;
    if (RegQueryValueExW(key, host.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(target), &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ) {
        if (const wchar_t* colon = std::wcsrchr(target, L':')) port = std::wcstoul(colon + 1, nullptr, 10);
    }
    RegCloseKey(key);
    return port <= 65535 ? static_cast<uint16_t>(port) : 0;
}

bool PointHostsAt(const std::vector<std::wstring>& hosts, uint16_t port) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kHostsKey, 0, nullptr, 0, 0, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    std::wstring target = L"127.0.0.1:" + std::to_wstring(port);
    bool ok = true;
    for (const std::wstring& host : hosts) {
        ok = RegSetValueExW(key, host.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(target.c_str()),
                            static_cast<DWORD>((target.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS &&
             ok;
    }
    RegFlushKey(key);
    RegCloseKey(key);
    return ok;
}

}  // namespace

int main() {
    // One stand-in per handset: a second would fight the first over the host table.
    HANDLE single = CreateMutexW(nullptr, FALSE, L"Handset.WebStandIn");
    if (!single || GetLastError() == ERROR_ALREADY_EXISTS) {
        standin::Record("webstandin", "another stand-in serves this handset");
        return 0;
    }
    const std::vector<std::wstring> hosts = ServedHosts();
    standin::WebServer server;
    std::string error;
    if (!server.Listen(hosts.empty() ? 0 : TablePort(hosts[0]), &error)) {
        standin::Record("webstandin", error);
        return 1;
    }
    if (!PointHostsAt(hosts, server.Port()))
        standin::Record("webstandin", "cannot write the host name table");
    std::string names;
    for (const std::wstring& host : hosts) names += " " + hs::ToUtf8(host);
    standin::Record("webstandin", "listening 127.0.0.1:" + std::to_string(server.Port()) + " for" +
                                      (names.empty() ? " no host" : names));

    const wchar_t* commandLine = GetCommandLineW();
    wchar_t* end = nullptr;
    const unsigned long launch = std::wcstoul(commandLine, &end, 10);
    if (end != commandLine) SignalStarted(DWORD(launch));
    server.Serve();
    return 1;
}
