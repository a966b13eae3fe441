/*
 * Runs a program as a traced child and records the numbers of the system calls it makes between
 * two tagged getppid calls. The child makes those calls through SyscallMarker; the parent drives
 * it from stop to stop, counts the tags and keeps a call while exactly one tag has been seen. The
 * child's standard output goes into a pipe that is read once tracing has ended, and SyscallNames
 * turns the recorded numbers into text for messages.
 */
#include "syscall_count.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace files_test {

namespace {
// Tells a marker from an ordinary getppid. The kernel ignores the extra argument, but the tracer
// can read it.
constexpr unsigned long kMarkerTag = 0x5ca11ed;
}

void SyscallMarker() {
    ::syscall(SYS_getppid, kMarkerTag);
}

bool TraceSyscalls(const std::string& program, const std::vector<std::string>& args, TracedRun* run,
                   std::string* why) {
    *run = TracedRun{};
    int out[2];
    // Close-on-exec shuts both pipe ends in the new program, while the copy that dup2 puts on
    // standard output stays open.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        *why = std::strerror(errno);
        return false;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(120);
        ::execv(program.c_str(), argv.data());
        ::_exit(121);
    }
    ::close(out[1]);
    int status = 0;
    // The first stop is the child's exec; a child that could not be traced exits instead.
    if (::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) {
        ::close(out[0]);
        *why = WIFEXITED(status) && WEXITSTATUS(status) == 120 ? "ptrace refused" : "child did not start";
        return false;
    }
    ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    int markers = 0;
    int signal = 0;
    for (;;) {
        if (::ptrace(PTRACE_SYSCALL, pid, nullptr, signal) != 0) break;
        signal = 0;
        if (::waitpid(pid, &status, 0) != pid || WIFEXITED(status) || WIFSIGNALED(status)) break;
        // PTRACE_O_TRACESYSGOOD sets bit 0x80 on system-call stops. Any other stop is a signal: a
        // plain SIGTRAP is dropped, the rest are handed on at the next resume.
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            signal = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
            continue;
        }
        struct __ptrace_syscall_info info {};
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) <= 0) continue;
        // A call stops on entry and again on exit; counting entries alone records it once.
        if (info.op != PTRACE_SYSCALL_INFO_ENTRY) continue;
        long nr = static_cast<long>(info.entry.nr);
        if (nr == SYS_getppid && info.entry.args[0] == kMarkerTag) {
            ++markers;
        } else if (markers == 1) {
            run->calls.push_back(nr);
        }
    }
    if (!WIFEXITED(status) && !WIFSIGNALED(status)) ::waitpid(pid, &status, 0);
    run->status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    char chunk[256];
    for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) > 0;) run->output.append(chunk, n);
    ::close(out[0]);
    // With any other count the recorded range is not the intended one, so the run fails, though
    // its status and output are still filled in.
    if (markers != 2) {
        *why = "the child made " + std::to_string(markers) + " markers";
        return false;
    }
    return true;
}

std::string SyscallNames(const std::vector<long>& calls) {
    std::string names;
    for (long nr : calls) {
        const char* name = nullptr;
        switch (nr) {
            case SYS_openat:
                name = "openat";
                break;
            case SYS_openat2:
                name = "openat2";
                break;
            case SYS_close:
                name = "close";
                break;
            case SYS_read:
                name = "read";
                break;
            case SYS_fstat:
                name = "fstat";
                break;
            case SYS_newfstatat:
                name = "newfstatat";
                break;
            case SYS_statx:
                name = "statx";
                break;
            case SYS_fcntl:
                name = "fcntl";
                break;
            case SYS_flock:
                name = "flock";
                break;
            case SYS_getdents64:
                name = "getdents64";
                break;
            case SYS_futex:
                name = "futex";
                break;
            default:
                break;
        }
        if (!names.empty()) names += " ";
        names += name ? std::string(name) : std::to_string(nr);
    }
    return names;
}

}  // namespace files_test
