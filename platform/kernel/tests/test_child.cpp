// The other process of the kernel's multi-process tests. The first argument says what to do;
// the exit code says how it went (0 = as expected).
#include <signal.h>
#include <unistd.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "handset/host/text.h"
#include "process_table.h"
#include "section.h"

namespace {
std::wstring Wide(const char* s) {
    return hs::FromUtf8(s);
}

HANDLE OpenNamedEvent(const char* name) {
    return OpenEventW(EVENT_ALL_ACCESS, FALSE, Wide(name).c_str());
}

bool Signal(const std::string& name) {
    HANDLE e = OpenNamedEvent(name.c_str());
    return e && SetEvent(e) && CloseHandle(e);
}

HANDLE Queue(const char* name, BOOL read, DWORD maxMessages) {
    MSGQUEUEOPTIONS options{sizeof options, 0, maxMessages, 16, read};
    return CreateMsgQueue(Wide(name).c_str(), &options);
}

// hold-mutex NAME exit|block: takes the mutex, tells NAME.held, then ends without releasing it.
int HoldMutex(const char* name, const char* how) {
    HANDLE m = CreateMutexW(nullptr, TRUE, Wide(name).c_str());
    if (m && GetLastError() == ERROR_ALREADY_EXISTS && WaitForSingleObject(m, INFINITE) != WAIT_OBJECT_0)
        return 12;
    if (!m || !Signal(std::string(name) + ".held")) return 10;
    if (std::strcmp(how, "exit") == 0) std::exit(3);
    Sleep(INFINITE);
    return 11;
}

// take-mutex NAME: expects the mutex abandoned by an earlier holder.
int TakeMutex(const char* name) {
    HANDLE m = CreateMutexW(nullptr, FALSE, Wide(name).c_str());
    if (!m) return 10;
    DWORD r = WaitForSingleObject(m, INFINITE);
    if (r != WAIT_ABANDONED_0) return 20;
    return ReleaseMutex(m) ? 0 : 21;
}

int SetNamedEvent(const char* name, const char* data) {
    HANDLE e = OpenNamedEvent(name);
    if (!e) return 10;
    if (data && !SetEventData(e, DWORD(std::strtoul(data, nullptr, 0)))) return 11;
    return SetEvent(e) ? 0 : 12;
}

// wait-event NAME [CODE [READY]]: tells READY it waits, waits for NAME, exits with CODE.
int WaitNamedEvent(const char* name, const char* code, const char* ready) {
    HANDLE e = OpenNamedEvent(name);
    if (!e) return 10;
    if (ready && !Signal(ready)) return 12;
    if (WaitForSingleObject(e, INFINITE) != WAIT_OBJECT_0) return 11;
    return code ? int(std::strtoul(code, nullptr, 0)) : 0;
}

// queue-fill NAME: fills the two-message queue, then finds it full for 50 ms.
int FillQueue(const char* name) {
    HANDLE q = Queue(name, FALSE, 2);
    if (!q || GetLastError() != ERROR_ALREADY_EXISTS) return 10;
    for (const char* text : {"m0", "m1"}) {
        if (!WriteMsgQueue(q, const_cast<char*>(text), 3, 0, 0)) return 11;
    }
    DWORD start = GetTickCount();
    if (WriteMsgQueue(q, const_cast<char*>("m2"), 3, 50, 0) || GetLastError() != ERROR_TIMEOUT) return 12;
    if (GetTickCount() - start < 50) return 13;
    return 0;
}

// queue-drain NAME COUNT: reads COUNT messages "p0".. as they come.
int DrainQueue(const char* name, const char* count) {
    HANDLE q = Queue(name, TRUE, 0);
    if (!q) return 10;
    int n = std::atoi(count);
    for (int i = 0; i < n; ++i) {
        char buf[16] = {};
        DWORD read = 0, flags = 0;
        if (!ReadMsgQueue(q, buf, sizeof buf, &read, INFINITE, &flags)) return 11;
        if (std::string(buf, read) != "p" + std::to_string(i) + std::string(1, '\0')) return 12;
    }
    return 0;
}

// cmdline QUEUE ...: sends its command line back.
int SendCommandLine(const char* queue) {
    MSGQUEUEOPTIONS options{sizeof options, MSGQUEUE_ALLOW_BROKEN, 1, 1024, FALSE};
    HANDLE q = CreateMsgQueue(Wide(queue).c_str(), &options);
    if (!q) return 10;
    std::wstring line = GetCommandLineW();
    return WriteMsgQueue(q, line.data(), DWORD(line.size() * sizeof(wchar_t)), INFINITE, 0) ? 0 : 11;
}
// die-in-lock: ends inside the kernel lock, as a process killed at the worst moment would.
int DieInLock() {
    hs::kernel::MyProc();
    hs::kernel::KernelLock lock;
    kill(getpid(), SIGKILL);
    return 10;
}

// fresh-event NAME: expects to be the first with that name.
int FreshEvent(const char* name) {
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, Wide(name).c_str());
    return e && GetLastError() == ERROR_SUCCESS ? 0 : 10;
}
}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    const char* a = argc > 2 ? argv[2] : "";
    const char* b = argc > 3 ? argv[3] : nullptr;
    const char* c = argc > 4 ? argv[4] : nullptr;
    if (mode == "hold-mutex" && b) return HoldMutex(a, b);
    if (mode == "take-mutex") return TakeMutex(a);
    if (mode == "set-event") return SetNamedEvent(a, b);
    if (mode == "wait-event") return WaitNamedEvent(a, b, c);
    if (mode == "queue-fill") return FillQueue(a);
    if (mode == "queue-drain" && b) return DrainQueue(a, b);
    if (mode == "cmdline") return SendCommandLine(a);
    if (mode == "die-in-lock") return DieInLock();
    if (mode == "fresh-event") return FreshEvent(a);
    if (mode == "exit-code") return int(std::strtoul(a, nullptr, 0));
    if (mode == "exit-call") std::exit(int(std::strtoul(a, nullptr, 0)));
    std::fprintf(stderr, "kernel_test_child: unknown mode %s\n", mode.c_str());
    return 99;
}
