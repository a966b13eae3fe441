// A small file read whole through the handset (CreateFileW, GetFileSize, ReadFile, CloseHandle)
// against what a host program does for the same bytes (open, fstat, read, close), and the same
// through streams (the handset's _wfopen "rb", fread, fclose against the host's fopen). Several
// files are read in turn. Before timing, both sides read every file and their bytes are compared
// with what was written: the count of differing bytes is the pair's diff_pixels counter, which
// tools/benchmark-ratios prints beside the ratio.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "handset/host/root.h"
#include "windows.h"

namespace {

constexpr int kVariants = 8;
constexpr size_t kSize = 10 * 1024;

struct TestFile {
    std::string bytes;
    std::wstring cePath;
    std::string hostPath;
};

std::vector<TestFile>& Files() {
    static std::vector<TestFile> files;
    return files;
}

void PrepareFiles() {
    std::mt19937 rng(7);
    std::filesystem::create_directories(hs::RootPath("fs/Windows"));
    for (int i = 0; i < kVariants; ++i) {
        TestFile file;
        file.bytes.resize(kSize);
        for (char& c : file.bytes) c = static_cast<char>(rng());
        std::string name = "bench" + std::to_string(i) + ".bin";
        file.cePath = L"\\Windows\\" + std::wstring(name.begin(), name.end());
        file.hostPath = hs::RootPath("fs/Windows/" + name);
        std::ofstream(file.hostPath, std::ios::binary) << file.bytes;
        Files().push_back(std::move(file));
    }
}

// The handset's read of a whole file, as a skin loader does it.
size_t HandsetRead(const TestFile& file, DWORD share, std::vector<char>* buffer) {
    HANDLE handle = CreateFileW(file.cePath.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return 0;
    DWORD size = GetFileSize(handle, nullptr);
    DWORD read = 0;
    if (size > buffer->size() || !ReadFile(handle, buffer->data(), size, &read, nullptr)) read = 0;
    CloseHandle(handle);
    return read;
}

// A host program's read of the same file.
size_t HostRead(const TestFile& file, std::vector<char>* buffer) {
    int fd = ::open(file.hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st {};
    ssize_t read = -1;
    if (::fstat(fd, &st) == 0 && static_cast<size_t>(st.st_size) <= buffer->size()) {
        read = ::read(fd, buffer->data(), static_cast<size_t>(st.st_size));
    }
    ::close(fd);
    return read > 0 ? static_cast<size_t>(read) : 0;
}

// The C runtime's read of a whole file, as a picture decoder does it.
size_t HandsetStreamRead(const TestFile& file, std::vector<char>* buffer) {
    FILE* stream = _wfopen(file.cePath.c_str(), L"rb");
    if (!stream) return 0;
    size_t read = std::fread(buffer->data(), 1, buffer->size(), stream);
    std::fclose(stream);
    return read;
}

size_t HostStreamRead(const TestFile& file, std::vector<char>* buffer) {
    FILE* stream = std::fopen(file.hostPath.c_str(), "rb");
    if (!stream) return 0;
    size_t read = std::fread(buffer->data(), 1, buffer->size(), stream);
    std::fclose(stream);
    return read;
}

// Bytes that differ from what was written (a missing byte counts as differing), over every file.
template <typename Reader>
double DifferingBytes(Reader reader) {
    std::vector<char> buffer(kSize * 2);
    size_t differing = 0;
    for (const TestFile& file : Files()) {
        size_t read = reader(file, &buffer);
        for (size_t i = 0; i < file.bytes.size(); ++i) differing += i >= read || buffer[i] != file.bytes[i];
        differing += read > file.bytes.size() ? read - file.bytes.size() : 0;
    }
    return static_cast<double>(differing);
}

template <typename Reader>
void Run(benchmark::State& state, Reader reader) {
    state.counters["diff_pixels"] = DifferingBytes(reader);  // the gate's name in the ratio script
    std::vector<char> buffer(kSize * 2);
    int next = 0;
    for (auto _ : state) {
        size_t read = reader(Files()[next++ % kVariants], &buffer);
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_HandsetReadShareRead(benchmark::State& state) {
    Run(state, [](const TestFile& f, std::vector<char>* b) { return HandsetRead(f, FILE_SHARE_READ, b); });
}

void BM_HandsetReadShareAll(benchmark::State& state) {
    Run(state, [](const TestFile& f, std::vector<char>* b) {
        return HandsetRead(f, FILE_SHARE_READ | FILE_SHARE_WRITE, b);
    });
}

void BM_HostRead(benchmark::State& state) {
    Run(state, HostRead);
}

void BM_HandsetStreamRead(benchmark::State& state) {
    Run(state, HandsetStreamRead);
}

void BM_HostStreamRead(benchmark::State& state) {
    Run(state, HostStreamRead);
}

BENCHMARK(BM_HandsetReadShareRead);
BENCHMARK(BM_HandsetReadShareAll);
BENCHMARK(BM_HostRead);
BENCHMARK(BM_HandsetStreamRead);
BENCHMARK(BM_HostStreamRead);

}  // namespace

int main(int argc, char** argv) {
    // A handset of its own, removed at the end.
    std::string root = (std::filesystem::temp_directory_path() / "files-bench-XXXXXX").string();
    if (!mkdtemp(root.data())) return 2;
    setenv("HANDSET_ROOT", root.c_str(), 1);
    PrepareFiles();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return 0;
}
