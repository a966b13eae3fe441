// How fast the shell's frequent registry calls are: open and query a DWORD, query on an open key,
// set a DWORD. Runs on a handset of its own in a temporary folder.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "handset/registry.h"

namespace {

constexpr const wchar_t* kKey = L"SOFTWARE\\Qor\\Pelara2D\\Home";

HKEY OpenBenchKey() {
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    DWORD value = 3;
    RegSetValueExW(key, L"Status", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    return key;
}

void BM_OpenQueryDword(benchmark::State& state) {
    RegCloseKey(OpenBenchKey());
    for (auto _ : state) {
        HKEY key = nullptr;
        DWORD value = 0, size = sizeof value, type = 0;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, 0, &key) != ERROR_SUCCESS ||
            RegQueryValueExW(key, L"Status", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
                ERROR_SUCCESS) {
            state.SkipWithError("query failed");
            break;
        }
        RegCloseKey(key);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_OpenQueryDword);

void BM_QueryDwordOnOpenKey(benchmark::State& state) {
    HKEY key = OpenBenchKey();
    for (auto _ : state) {
        DWORD value = 0, size = sizeof value, type = 0;
        if (RegQueryValueExW(key, L"Status", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS) {
            state.SkipWithError("query failed");
            break;
        }
        benchmark::DoNotOptimize(value);
    }
    RegCloseKey(key);
}
BENCHMARK(BM_QueryDwordOnOpenKey);

void BM_QueryTextOnOpenKey(benchmark::State& state) {
    HKEY key = OpenBenchKey();
    const wchar_t text[] = L"Partly cloudy";
    RegSetValueExW(key, L"Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
    for (auto _ : state) {
        WCHAR buffer[64] = {};
        DWORD size = sizeof buffer;
        if (RegQueryValueExW(key, L"Text", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size) !=
            ERROR_SUCCESS) {
            state.SkipWithError("query failed");
            break;
        }
        benchmark::DoNotOptimize(buffer);
    }
    RegCloseKey(key);
}
BENCHMARK(BM_QueryTextOnOpenKey);

void BM_SetDword(benchmark::State& state) {
    HKEY key = OpenBenchKey();
    DWORD value = 0;
    for (auto _ : state) {
        ++value;
        if (RegSetValueExW(key, L"Status", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                           sizeof value) != ERROR_SUCCESS) {
            state.SkipWithError("set failed");
            break;
        }
    }
    RegCloseKey(key);
}
BENCHMARK(BM_SetDword);

void BM_SetDwordAndFlush(benchmark::State& state) {
    HKEY key = OpenBenchKey();
    DWORD value = 0;
    for (auto _ : state) {
        ++value;
        RegSetValueExW(key, L"Status", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        RegFlushKey(key);
    }
    RegCloseKey(key);
}
BENCHMARK(BM_SetDwordAndFlush);

}  // namespace

int main(int argc, char** argv) {
    std::string root = (std::filesystem::temp_directory_path() / "handset-bench-XXXXXX").string();
    if (!mkdtemp(root.data())) return 2;
    setenv("HANDSET_ROOT", root.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
}
