/*
 * Checks processes as kernel objects, using real child processes that run one mode of the test
 * child each. Children start in two ways: through CreateProcessW, which yields handles whose exit
 * code the kernel reports, or through kernel_test::Spawn, which yields a host pid to be collected
 * with Reap. Parent and child meet through named events, and the parent has to create these before
 * starting the child, because the child only opens existing ones. The child's exit code carries
 * its verdict, so a mismatch there points to the step that failed.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <thread>

#include "handset/host/kernel.h"
#include "kernel_test_support.h"

namespace {

using kernel_test::kChildCeName;

// Copies the command line first because CreateProcessW takes a writable buffer. The program is
// named separately, so the line holds arguments only. The handle returned is the one in pi, so it
// must be closed once, through Close.
HANDLE Start(const wchar_t* commandLine, PROCESS_INFORMATION* pi) {
    std::wstring line = commandLine;
    if (!CreateProcessW(kChildCeName, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                        pi)) {
        return nullptr;
    }
    return pi->hProcess;
}

// Waits before asking, since a process that still runs reports STILL_ACTIVE instead of its exit
// code. The handle stays open for the caller.
DWORD ExitCodeOf(HANDLE process) {
    EXPECT_EQ(WaitForSingleObject(process, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(process, &code));
    return code;
}

void Close(const PROCESS_INFORMATION& pi) {
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
}

TEST(Processes, AMutexHeldByAProcessThatExitsIsAbandonedToTheNextWaiter) {
    HANDLE held = CreateEventW(nullptr, FALSE, FALSE, L"kernel.exit.held");
    // This handle keeps the mutex in being after the child ends. The child finds it already there,
    // so its request for initial ownership is ignored and it waits for the mutex instead.
    HANDLE m = CreateMutexW(nullptr, FALSE, L"kernel.exit");
    pid_t child = kernel_test::Spawn({"hold-mutex", "kernel.exit", "exit"});
    ASSERT_EQ(WaitForSingleObject(held, INFINITE), WAIT_OBJECT_0);
    // The child exits with 3 only after taking the mutex and signalling; its failures give 10 or
    // 12. Once it is reaped, the wait below begins after the holder's death.
    EXPECT_EQ(kernel_test::Reap(child), 3);
    EXPECT_EQ(WaitForSingleObject(m, INFINITE), WAIT_ABANDONED_0);
    EXPECT_TRUE(ReleaseMutex(m));  // the waiter owns it now
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    ReleaseMutex(m);
    CloseHandle(m);
    CloseHandle(held);
}

TEST(Processes, AMutexHeldByAKilledProcessIsAbandonedToAWaiterAlreadyWaiting) {
    HANDLE held = CreateEventW(nullptr, FALSE, FALSE, L"kernel.kill.held");
    pid_t child = kernel_test::Spawn({"hold-mutex", "kernel.kill", "block"});
    ASSERT_EQ(WaitForSingleObject(held, INFINITE), WAIT_OBJECT_0);
    // The child has signalled by now, so it created the mutex and owns it; this call only opens
    // it.
    HANDLE m = CreateMutexW(nullptr, FALSE, L"kernel.kill");
    DWORD result = 0;
    std::thread waiter([&] {
        result = WaitForSingleObject(m, INFINITE);
        // A mutex belongs to a thread, so the waiter itself must release it; ending as the owner
        // would abandon it again.
        ReleaseMutex(m);
    });
    kill(child, SIGKILL);
    // Joined before Reap: the waiter has to learn of the death while the host has yet to hand over
    // the child's exit status.
    waiter.join();
    EXPECT_EQ(result, WAIT_ABANDONED_0);
    EXPECT_EQ(kernel_test::Reap(child), -1);
    CloseHandle(m);
    CloseHandle(held);
}

// Nobody waits when the holder dies: the next process to join the handset reaps it.
TEST(Processes, ANewProcessFindsTheMutexOfAKilledOneAbandoned) {
    HANDLE held = CreateEventW(nullptr, FALSE, FALSE, L"kernel.later.held");
    pid_t holder = kernel_test::Spawn({"hold-mutex", "kernel.later", "block"});
    ASSERT_EQ(WaitForSingleObject(held, INFINITE), WAIT_OBJECT_0);
    HANDLE keep = CreateMutexW(nullptr, FALSE, L"kernel.later");  // keeps the mutex beyond its holder
    kill(holder, SIGKILL);
    kernel_test::Reap(holder);
    pid_t taker = kernel_test::Spawn({"take-mutex", "kernel.later"});
    // The child returns 0 only if its wait gave WAIT_ABANDONED_0 and its release worked; any other
    // wait result makes it 20.
    EXPECT_EQ(kernel_test::Reap(taker), 0);
    CloseHandle(keep);
    CloseHandle(held);
}

TEST(Processes, ANamedMutexGoesWithTheLastProcessThatHeldIt) {
    HANDLE held = CreateEventW(nullptr, FALSE, FALSE, L"kernel.gone.held");
    pid_t holder = kernel_test::Spawn({"hold-mutex", "kernel.gone", "block"});
    ASSERT_EQ(WaitForSingleObject(held, INFINITE), WAIT_OBJECT_0);
    kill(holder, SIGKILL);
    kernel_test::Reap(holder);
    // The parent held no handle, so nothing kept the old mutex. Asking for ownership tests this
    // twice: on a surviving mutex the request would be ignored and the release below would fail.
    HANDLE m = CreateMutexW(nullptr, TRUE, L"kernel.gone");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));  // a new one, as the next instance of a program expects
    EXPECT_TRUE(ReleaseMutex(m));
    CloseHandle(m);
    CloseHandle(held);
}

TEST(Processes, ANamedEventWakesAWaiterInAnotherProcess) {
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, L"kernel.ping");
    pid_t child = kernel_test::Spawn({"set-event", "kernel.ping", "0x5150"});
    EXPECT_EQ(WaitForSingleObject(e, INFINITE), WAIT_OBJECT_0);
    // The child sets the data before it signals, so the value is in place once the wait returns.
    EXPECT_EQ(GetEventData(e), 0x5150u);
    EXPECT_EQ(kernel_test::Reap(child), 0);

    HANDLE pong = CreateEventW(nullptr, FALSE, FALSE, L"kernel.pong");
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(Start(L"wait-event kernel.pong", &pi));
    // The child may not be waiting yet. An auto-reset event stays signalled until one wait takes
    // it, so either order works.
    SetEvent(pong);
    EXPECT_EQ(ExitCodeOf(pi.hProcess), 0u);
    Close(pi);
    CloseHandle(e);
    CloseHandle(pong);
}

TEST(Processes, HandOverTheCommandLineAndTheWholeExitCode) {
    MSGQUEUEOPTIONS options{sizeof options, MSGQUEUE_ALLOW_BROKEN, 1, 1024, TRUE};
    HANDLE q = CreateMsgQueue(L"kernel.cmdline", &options);
    // Double spaces, quotes, an empty argument and a trailing space would change if the line were
    // split and joined again on its way.
    const std::wstring args = L"cmdline kernel.cmdline  \"two words\"  \"\" tail ";
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(Start(args.c_str(), &pi)) << GetLastError();
    EXPECT_NE(pi.dwProcessId, 0u);
    EXPECT_EQ(pi.dwThreadId, pi.dwProcessId);
    wchar_t buf[256];
    DWORD read = 0, flags = 0;
    ASSERT_TRUE(ReadMsgQueue(q, buf, sizeof buf, &read, INFINITE, &flags));
    // The read size is in bytes and the child sends no terminator, so the length comes from the
    // division.
    EXPECT_EQ(std::wstring(buf, read / sizeof(wchar_t)), args);
    EXPECT_EQ(ExitCodeOf(pi.hProcess), 0u);
    EXPECT_EQ(WaitForSingleObject(pi.hThread, 0), WAIT_OBJECT_0);  // the primary thread ended with it
    Close(pi);

    // Without a program name the command line names it first; the program gets the rest.
    std::wstring line = std::wstring(L"\"") + kChildCeName + L"\" exit-call 0x12345678";
    ASSERT_TRUE(
        CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
    // A host exit status keeps only the low eight bits, 0x78 here; the process handle must give
    // all 32.
    EXPECT_EQ(ExitCodeOf(pi.hProcess), 0x12345678u);
    Close(pi);

    // Started by the host instead, the command line is its arguments joined.
    pid_t child = kernel_test::Spawn({"cmdline", "kernel.cmdline", "two words"});
    ASSERT_TRUE(ReadMsgQueue(q, buf, sizeof buf, &read, INFINITE, &flags));
    EXPECT_EQ(std::wstring(buf, read / sizeof(wchar_t)), L"cmdline kernel.cmdline \"two words\"");
    EXPECT_EQ(kernel_test::Reap(child), 0);
    CloseHandle(q);
}

TEST(Processes, TerminateAndRefuseUnknownPrograms) {
    HANDLE never = CreateEventW(nullptr, FALSE, FALSE, L"kernel.never");
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(Start(L"wait-event kernel.never", &pi));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    // Another process's program, as the foreground window's owner is told apart.
    wchar_t path[MAX_PATH] = L"";
    // A second handle, opened by id, shows that the lookup doesn't depend on the handle from
    // CreateProcessW.
    HANDLE opened = OpenProcess(0, FALSE, pi.dwProcessId);
    ASSERT_NE(opened, nullptr);
    EXPECT_GT(GetModuleFileNameW(reinterpret_cast<HMODULE>(opened), path, MAX_PATH), 0u);
    EXPECT_STREQ(path, kChildCeName);
    EXPECT_TRUE(TerminateProcess(pi.hProcess, 42));
    EXPECT_EQ(ExitCodeOf(pi.hProcess), 42u);
    // The handle is still open, but an ended process no longer has a program name to give.
    EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(opened), path, MAX_PATH), 0u);
    CloseHandle(opened);
    EXPECT_FALSE(TerminateProcess(pi.hProcess, 1));  // already ended
    Close(pi);

    wchar_t line[] = L"x";
    EXPECT_FALSE(CreateProcessW(L"\\Windows\\NoSuchProgram.exe", line, nullptr, nullptr, FALSE, 0, nullptr,
                                nullptr, nullptr, &pi));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(OpenProcess(0, FALSE, 0x7FFFFFF0), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    CloseHandle(never);
}

TEST(Processes, AreListedAndWaitableByAnyProcessOfTheHandset) {
    // Manual-reset, because two children wait for it; an auto-reset event would let only one go.
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, L"kernel.list.go");
    HANDLE ready = CreateEventW(nullptr, FALSE, FALSE, L"kernel.list.ready");
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(Start(L"wait-event kernel.list.go", &pi));
    // A child the host started joins the table with its first platform call.
    pid_t hostChild = kernel_test::Spawn({"wait-event", "kernel.list.go", "9", "kernel.list.ready"});
    // The host's child signals this after its first platform calls, so from here its pid can be
    // opened and listed.
    ASSERT_EQ(WaitForSingleObject(ready, INFINITE), WAIT_OBJECT_0);
    HANDLE opened = OpenProcess(0, FALSE, DWORD(hostChild));
    ASSERT_NE(opened, nullptr);
    auto list = hs::kernel::ListProcesses();
    // Captures the list by reference, so the same lambda searches the fresh list taken after both
    // children end.
    auto find = [&](DWORD pid) {
        return std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.pid == pid; });
    };
    ASSERT_NE(find(pi.dwProcessId), list.end());
    EXPECT_EQ(find(pi.dwProcessId)->program, kChildCeName);
    EXPECT_GT(find(pi.dwProcessId)->startTimeNs, 0);
    ASSERT_NE(find(GetCurrentProcessId()), list.end());
    ASSERT_NE(find(DWORD(hostChild)), list.end());
    EXPECT_EQ(find(DWORD(hostChild))->program, L"kernel_test_child");

    SetEvent(go);
    EXPECT_EQ(ExitCodeOf(opened), 9u);  // not a child of ours as far as the handset knows
    EXPECT_EQ(ExitCodeOf(pi.hProcess), 0u);
    EXPECT_EQ(kernel_test::Reap(hostChild), 9);
    list = hs::kernel::ListProcesses();
    // Both entries are gone although pi and opened still hold handles: an open handle keeps the
    // exit code readable, not the process listed.
    EXPECT_EQ(find(pi.dwProcessId), list.end());
    EXPECT_EQ(find(DWORD(hostChild)), list.end());
    Close(pi);
    CloseHandle(opened);
    CloseHandle(go);
    CloseHandle(ready);
}

TEST(Processes, AZeroTimeOutWaitSeesAProcessThatHasJustDied) {
    HANDLE never = CreateEventW(nullptr, TRUE, FALSE, L"kernel.dead.never");
    HANDLE ready = CreateEventW(nullptr, FALSE, FALSE, L"kernel.dead.ready");
    pid_t hostChild = kernel_test::Spawn({"wait-event", "kernel.dead.never", "0", "kernel.dead.ready"});
    ASSERT_EQ(WaitForSingleObject(ready, INFINITE), WAIT_OBJECT_0);
    HANDLE opened = OpenProcess(0, FALSE, DWORD(hostChild));
    ASSERT_NE(opened, nullptr);
    ::kill(hostChild, SIGKILL);
    kernel_test::Reap(hostChild);
    // The killed child could not record its own end, and a zero time-out leaves no time to learn
    // of it later, so the wait itself must check whether the process still lives.
    EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_OBJECT_0);
    CloseHandle(opened);
    CloseHandle(ready);
    CloseHandle(never);
}

TEST(Processes, TheCurrentProcessHasAPseudoHandle) {
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(GetCurrentProcess(), &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(GetCurrentProcess(), 0), WAIT_TIMEOUT);
    EXPECT_EQ(GetCurrentProcessId(), DWORD(getpid()));
    HANDLE self = OpenProcess(0, FALSE, GetCurrentProcessId());
    EXPECT_NE(self, nullptr);
    // The handles differ in kind, one real and one pseudo, so the object ids are compared to show
    // that both name this process.
    EXPECT_EQ(hs::kernel::GlobalObjectId(self), hs::kernel::GlobalObjectId(GetCurrentProcess()));
    CloseHandle(self);
    EXPECT_TRUE(CloseHandle(GetCurrentProcess()));
}

}  // namespace
