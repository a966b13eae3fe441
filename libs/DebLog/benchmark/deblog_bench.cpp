// The cost of one logged line to the log file, and of the test that keeps a disabled zone's lines out.
// Runs on a handset of its own; the copy under test is the one in deblog_test_module, loaded after
// the registry is arranged so that its initialiser reads these settings.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include <windows.h>

namespace {

using WriteLine = BOOL (*)(int zone, unsigned severity, const wchar_t* text);
using IsEnabled = BOOL (*)(int zone, unsigned severity);
WriteLine g_write;
IsEnabled g_isEnabled;

void SetDword(const wchar_t* path, const wchar_t* name, DWORD value) {
    HKEY key;
    DWORD disposition;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, &disposition) != 0)
        return;
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
}

void BM_LineToFile(benchmark::State& state) {
    for (auto _ : state) g_write(10, 3, L"a benchmark line of ordinary length, 42");
}
BENCHMARK(BM_LineToFile);

void BM_IsZoneEnabledOfADisabledZone(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(g_isEnabled(10, 4));
}
BENCHMARK(BM_IsZoneEnabledOfADisabledZone);

}  // namespace

int main(int argc, char** argv) {
    std::string root = (std::filesystem::temp_directory_path() / "deblog-bench-XXXXXX").string();
    if (!mkdtemp(root.data())) return 2;
    setenv("HANDSET_ROOT", root.c_str(), 1);

    SetDword(L"SOFTWARE\\Qor\\DebLogger", L"OutputType", 2);
    SetDword(L"SOFTWARE\\Qor\\DebLogger", L"Severity", 3);
    SetDword(L"SOFTWARE\\Qor\\DebLogger", L"FileMode", 0);
    SetDword(L"SOFTWARE\\Qor\\DebLogger", L"TimeFormat", 0);
    SetDword(L"SOFTWARE\\Qor\\DebLogger\\Zone\\qorFrame", L"OutputEnable", 0);

    HMODULE module = LoadLibraryW(L"deblog_test_module.dll");
    if (!module) return 3;
    g_write = reinterpret_cast<WriteLine>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, L"DebLogTestModule_Write")));
    g_isEnabled = reinterpret_cast<IsEnabled>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, L"DebLogTestModule_IsEnabled")));
    if (!g_write || !g_isEnabled || g_isEnabled(10, 4)) return 4;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    FreeLibrary(module);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
}
