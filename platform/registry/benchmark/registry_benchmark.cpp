// How fast the shell's frequent registry calls are: open and query a DWORD, query on an open key,
// set a DWORD. Runs on a handset of its own in a temporary folder.
//
// A query on an open key is held to what a program would do instead: a prepared SQLite point query of
// the same value in the store's own table, on a connection of its own (the fresh read every query
// needs to see the other processes' writes). The read without the handle's kept values is shown
// beside it.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "handset/host/root.h"
#include "handset/host/text.h"
#include "handset/registry.h"
#include "key_object.h"

namespace {

constexpr const wchar_t* kKey = L"SOFTWARE\\Qor\\Pelara2D\\Home";
const wchar_t kText[] = L"Partly cloudy";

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

HKEY OpenBenchKeyWithText() {
    HKEY key = OpenBenchKey();
    RegSetValueExW(key, L"Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(kText), sizeof kText);
    return key;
}

// Times `read` (true when it read the right value) and reports under_1us, the read's goal.
template <class Read>
void TimeReads(benchmark::State& state, Read read) {
    if (!read()) {
        state.SkipWithError("the first read gives another value");
        return;
    }
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!read()) {
            state.SkipWithError("query failed");
            break;
        }
    }
    std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    state.counters["under_1us"] = spent.count() / double(state.iterations()) < 1000.0 ? 1 : 0;
}

bool QueryDword(HKEY key) {
    DWORD value = 0, size = sizeof value, type = 0;
    LONG rc = RegQueryValueExW(key, L"Status", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    benchmark::DoNotOptimize(value);
    return rc == ERROR_SUCCESS && type == REG_DWORD && value == 3;
}

bool QueryText(HKEY key) {
    WCHAR buffer[64];
    DWORD size = sizeof buffer;
    LONG rc = RegQueryValueExW(key, L"Text", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
    benchmark::DoNotOptimize(buffer);
    return rc == ERROR_SUCCESS && size == sizeof kText &&
           std::wmemcmp(buffer, kText, size / sizeof(WCHAR)) == 0;
}

void BM_QueryDwordOnOpenKey(benchmark::State& state) {
    HKEY key = OpenBenchKey();
    TimeReads(state, [&] { return QueryDword(key); });
    RegCloseKey(key);
}
BENCHMARK(BM_QueryDwordOnOpenKey);

void BM_QueryTextOnOpenKey(benchmark::State& state) {
    HKEY key = OpenBenchKeyWithText();
    TimeReads(state, [&] { return QueryText(key); });
    RegCloseKey(key);
}
BENCHMARK(BM_QueryTextOnOpenKey);

// The same read from the store, as every query went before values were kept.
void BM_QueryDwordFromStore(benchmark::State& state) {
    HKEY key = OpenBenchKey();
    auto object = hs::registry::ResolveKey(key);
    TimeReads(state, [&] {
        DWORD type = 0, value = 0;
        std::string data;
        LONG rc = hs::registry::ReadValue(*object, L"Status", &type, &data);
        if (rc != ERROR_SUCCESS || data.size() != sizeof value) return false;
        std::memcpy(&value, data.data(), sizeof value);
        return type == REG_DWORD && value == 3;
    });
    RegCloseKey(key);
}
BENCHMARK(BM_QueryDwordFromStore);

// The anchor: the value's row by its key and folded name, on a connection of the benchmark's own.
class PointQuery {
public:
    PointQuery(HKEY key, const char* folded) {
        sqlite3_open_v2(hs::RootPath("registry.db").c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_prepare_v3(db_, "SELECT type, data FROM vals WHERE key=? AND folded=?", -1,
                           SQLITE_PREPARE_PERSISTENT, &s_, nullptr);
        id_ = hs::registry::ResolveKey(key)->id();
        folded_ = folded;
    }
    ~PointQuery() {
        sqlite3_finalize(s_);
        sqlite3_close(db_);
    }
    // The stored bytes in `out`; false when the row is not there.
    bool Read(DWORD* type, void* out, size_t capacity, size_t* size) {
        sqlite3_bind_int64(s_, 1, id_);
        sqlite3_bind_text(s_, 2, folded_, -1, SQLITE_STATIC);
        bool found = sqlite3_step(s_) == SQLITE_ROW;
        if (found) {
            *type = static_cast<DWORD>(sqlite3_column_int64(s_, 0));
            *size = static_cast<size_t>(sqlite3_column_bytes(s_, 1));
            found = *size <= capacity;
            if (found && *size) std::memcpy(out, sqlite3_column_blob(s_, 1), *size);
        }
        sqlite3_reset(s_);
        return found;
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* s_ = nullptr;
    int64_t id_ = 0;
    const char* folded_;
};

void BM_SqlitePointQueryDword(benchmark::State& state) {
    HKEY key = OpenBenchKey();
    PointQuery query(key, "status");
    TimeReads(state, [&] {
        DWORD type = 0, value = 0;
        size_t size = 0;
        bool found = query.Read(&type, &value, sizeof value, &size);
        return found && size == sizeof value && type == REG_DWORD && value == 3;
    });
    RegCloseKey(key);
}
BENCHMARK(BM_SqlitePointQueryDword);

void BM_SqlitePointQueryText(benchmark::State& state) {
    HKEY key = OpenBenchKeyWithText();
    PointQuery query(key, "text");
    // The store keeps text as UTF-16LE: what a program reading the row gets.
    const std::string stored = hs::ToUtf16LeBytes(kText) + std::string(2, '\0');
    TimeReads(state, [&] {
        DWORD type = 0;
        char buffer[128];
        size_t size = 0;
        bool found = query.Read(&type, buffer, sizeof buffer, &size);
        benchmark::DoNotOptimize(buffer);
        return found && type == REG_SZ && std::string_view(buffer, size) == stored;
    });
    RegCloseKey(key);
}
BENCHMARK(BM_SqlitePointQueryText);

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
