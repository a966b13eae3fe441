// The program the quota test starts: opens the test's event "quotahog.full", then makes events
// until a call fails, writes "COUNT ERROR" to <root>/quotahog.txt, sets the event and waits
// for ever (until `handset stop` ends it).
#include <windows.h>

#include <cstdio>
#include <string>

#include "handset/host/root.h"

int main() {
    HANDLE full = OpenEventW(EVENT_ALL_ACCESS, FALSE, L"quotahog.full");
    if (!full) return 2;
    unsigned count = 0;
    DWORD error = 0;
    for (;;) {
        std::wstring name = L"quotahog." + std::to_wstring(count);
        if (!CreateEventW(nullptr, TRUE, FALSE, name.c_str())) {
            error = GetLastError();
            break;
        }
        ++count;
    }
    if (FILE* out = std::fopen(hs::RootPath("quotahog.txt").c_str(), "w")) {
        std::fprintf(out, "%u %lu\n", count, static_cast<unsigned long>(error));
        std::fclose(out);
    }
    SetEvent(full);
    Sleep(INFINITE);
    return 0;
}
