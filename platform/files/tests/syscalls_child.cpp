// Child process of the system-call count: "syscalls_child PATH SHARE" opens, sizes, reads and
// closes an existing file once to settle the process's first-use work, then once more between two
// marker calls its tracer looks for; "syscalls_child PATH rb" does the same through _wfopen, fread
// and fclose. It answers "<bytes first> <bytes second>".
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "handset/host/text.h"
#include "syscall_count.h"
#include "windows.h"

// The leak check of sanitizer builds cannot run under a tracer, whatever ASAN_OPTIONS asks.
extern "C" int __lsan_is_turned_off() {
    return 1;
}

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    std::wstring path = hs::FromUtf8(argv[1]);
    DWORD share = static_cast<DWORD>(std::strtoul(argv[2], nullptr, 0));
    std::vector<char> buffer(1 << 20);
    bool stream = std::strcmp(argv[2], "rb") == 0;
    auto once = [&]() -> long {
        if (stream) {
            FILE* file = _wfopen(path.c_str(), L"rb");
            if (!file) return -1;
            size_t read = std::fread(buffer.data(), 1, buffer.size(), file);
            bool ok = !std::ferror(file);
            std::fclose(file);
            return ok ? static_cast<long>(read) : -1;
        }
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return -1;
        DWORD size = GetFileSize(file, nullptr);
        DWORD read = 0;
        BOOL ok = size <= buffer.size() && ReadFile(file, buffer.data(), size, &read, nullptr);
        CloseHandle(file);
        return ok ? static_cast<long>(read) : -1;
    };
    long first = once();
    files_test::SyscallMarker();
    long second = once();
    files_test::SyscallMarker();
    std::printf("%ld %ld\n", first, second);
    return 0;
}
