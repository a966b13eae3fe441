// The other process of the kernel's multi-process tests. The first argument says what to do;
// the exit code says how it went (0 = as expected).
#include <signal.h>
#include <unistd.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "handset/host/calls.h"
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
// serve NAME THREADS: serves calls at endpoint NAME on THREADS threads, tells NAME.ready.
// Function 1 answers each in byte XOR 0xA5 with the in size plus arg 0; 2 tells NAME.hung and
// never answers; 3 answers and ends the process.
int ServeCalls(const char* name, const char* threads) {
    hs::kernel::EndpointId id = hs::kernel::OpenEndpoint(Wide(name).c_str());
    if (!id || !Signal(std::string(name) + ".ready")) return 10;
    std::vector<std::thread> servers;
    for (int i = 0; i < std::atoi(threads); ++i) {
        servers.emplace_back([id, name] {
            hs::kernel::IncomingCall call;
            while (hs::kernel::NextCall(id, &call, INFINITE)) {
                if (call.function() == 2) {
                    Signal(std::string(name) + ".hung");
                    Sleep(INFINITE);
                }
                const uint32_t n = std::min(call.inBytes(), call.outCapacity());
                auto* in = static_cast<const uint8_t*>(call.in());
                auto* out = static_cast<uint8_t*>(call.out());
                for (uint32_t k = 0; k < n; ++k) out[k] = in[k] ^ 0xA5;
                call.Reply(int64_t(call.inBytes() + call.arg(0)), n);
                if (call.function() == 3) std::exit(0);
            }
        });
    }
    for (auto& t : servers) t.join();
    return 11;
}

// call NAME THREADS COUNT BYTES: THREADS threads each make COUNT calls of BYTES that say who
// made them, and check that each reply answers its own call. It tries to close the endpoint
// first, which only its own process may.
int MakeCalls(const char* name, const char* threads, const char* count, const char* bytes) {
    hs::kernel::EndpointId id = hs::kernel::FindEndpoint(Wide(name).c_str());
    if (!id) return 10;
    hs::kernel::CloseEndpoint(id);
    const uint32_t size = uint32_t(std::atoi(bytes));
    std::vector<std::thread> clients;
    std::vector<int> results(size_t(std::atoi(threads)), 0);
    for (size_t i = 0; i < results.size(); ++i) {
        clients.emplace_back([&, i] {
            std::vector<uint8_t> in(size), out(size);
            for (int n = 0; n < std::atoi(count); ++n) {
                const uint64_t tag = (uint64_t(getpid()) << 32) | (i << 20) | uint64_t(n);
                for (uint32_t k = 0; k < size; ++k) in[k] = uint8_t(tag >> (8 * (k % 8)));
                hs::kernel::CallRequest request{1, {tag}, in.data(), size, out.data(), size};
                hs::kernel::CallReply reply;
                if (hs::kernel::Call(id, request, &reply, INFINITE) != hs::kernel::CallStatus::Ok) {
                    results[i] = 20;
                    return;
                }
                bool mine = reply.result == int64_t(size + tag) && reply.outBytes == size;
                for (uint32_t k = 0; k < size && mine; ++k) mine = out[k] == (in[k] ^ 0xA5);
                if (!mine) {
                    results[i] = 21;
                    return;
                }
            }
        });
    }
    for (auto& t : clients) t.join();
    for (int r : results) {
        if (r) return r;
    }
    return 0;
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
    if (mode == "serve" && b) return ServeCalls(a, b);
    if (mode == "call" && argc > 5) return MakeCalls(a, b, c, argv[5]);
    if (mode == "exit-code") return int(std::strtoul(a, nullptr, 0));
    if (mode == "exit-call") std::exit(int(std::strtoul(a, nullptr, 0)));
    std::fprintf(stderr, "kernel_test_child: unknown mode %s\n", mode.c_str());
    return 99;
}
