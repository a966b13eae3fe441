// Child process of the file tests: "hold PATH ACCESS SHARE" opens an existing file, answers
// "<ok> <error>" and keeps it open until its input ends; "open PATH ACCESS SHARE" answers and exits.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "handset/host/text.h"
#include "windows.h"

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    std::wstring path = hs::FromUtf8(argv[2]);
    DWORD access = static_cast<DWORD>(std::strtoul(argv[3], nullptr, 0));
    DWORD share = static_cast<DWORD>(std::strtoul(argv[4], nullptr, 0));
    HANDLE file =
        CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    std::printf("%d %u\n", file != INVALID_HANDLE_VALUE ? 1 : 0, static_cast<unsigned>(GetLastError()));
    std::fflush(stdout);
    if (std::strcmp(argv[1], "hold") == 0) {
        char byte;
        while (::read(STDIN_FILENO, &byte, 1) > 0) {
        }
    }
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return 0;
}
