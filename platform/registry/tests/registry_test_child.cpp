// A second process of the test's handset (HANDSET_ROOT inherited) that the registry tests drive:
//   set KEY NAME N        writes the DWORD N (KEY below HKLM) and flushes
//   expect KEY NAME N     exits 0 when the DWORD reads N, 3 otherwise
//   delete KEY NAME       deletes the value
//   deletekey KEY         deletes the key with everything below it
//   writes COUNT PREFIX   waits for a line on stdin, then writes PREFIX0 .. PREFIX<COUNT-1> = index
//   flushloop             writes v0, v1, ... flushing each and reporting its index on stdout
//   fill                  watches values until the watch table is full, prints how many and the
//                         last error, and exits without ending them
#include <cstdio>
#include <cstdlib>
#include <string>

#include "handset/host/registry.h"
#include "handset/host/text.h"
#include "handset/kernel.h"
#include "handset/registry.h"

namespace {
constexpr const wchar_t* kInterleaved = L"SOFTWARE\\Test\\Interleaved";
constexpr const wchar_t* kKilled = L"SOFTWARE\\Test\\Killed";

HKEY Create(const std::wstring& path) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, 0, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
        std::exit(4);
    }
    return key;
}

int SetDword(HKEY key, const std::wstring& name, DWORD value) {
    return RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                          sizeof value);
}
}  // namespace

int main(int argc, char** argv) {
    std::string command = argc > 1 ? argv[1] : "";
    if ((command == "set" || command == "expect") && argc == 5) {
        HKEY key = Create(hs::FromUtf8(argv[2]));
        DWORD wanted = static_cast<DWORD>(std::strtoul(argv[4], nullptr, 10));
        std::wstring name = hs::FromUtf8(argv[3]);
        if (command == "set") {
            if (SetDword(key, name, wanted) != ERROR_SUCCESS || RegFlushKey(key) != ERROR_SUCCESS) return 5;
            return 0;
        }
        DWORD value = 0, size = sizeof value, type = 0;
        LONG rc = RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
        return rc == ERROR_SUCCESS && type == REG_DWORD && value == wanted ? 0 : 3;
    }
    if (command == "delete" && argc == 4) {
        return RegDeleteValueW(Create(hs::FromUtf8(argv[2])), hs::FromUtf8(argv[3]).c_str()) == ERROR_SUCCESS
                   ? 0
                   : 5;
    }
    if (command == "deletekey" && argc == 3) {
        return RegDeleteKeyW(HKEY_LOCAL_MACHINE, hs::FromUtf8(argv[2]).c_str()) == ERROR_SUCCESS ? 0 : 5;
    }
    if (command == "writes" && argc == 4) {
        HKEY key = Create(kInterleaved);
        int count = std::atoi(argv[2]);
        std::wstring prefix = hs::FromUtf8(argv[3]);
        char go[8];
        if (!std::fgets(go, sizeof go, stdin)) return 6;
        for (int i = 0; i < count; ++i) {
            if (SetDword(key, prefix + std::to_wstring(i), static_cast<DWORD>(i)) != ERROR_SUCCESS) return 7;
        }
        return 0;
    }
    if (command == "flushloop") {
        HKEY key = Create(kKilled);
        for (DWORD i = 0;; ++i) {
            if (SetDword(key, L"v" + std::to_wstring(i), i) != ERROR_SUCCESS ||
                RegFlushKey(key) != ERROR_SUCCESS) {
                return 8;
            }
            std::printf("%u\n", i);
            std::fflush(stdout);
        }
    }
    if (command == "fill") {
        HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        unsigned count = 0;
        while (hs::registry::WatchValue(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Test\\Fill",
                                        L"v" + std::to_wstring(count), event)) {
            ++count;
        }
        std::printf("%u %u\n", count, GetLastError());
        return 0;
    }
    std::fprintf(stderr, "registry_test_child: unknown command\n");
    return 2;
}
