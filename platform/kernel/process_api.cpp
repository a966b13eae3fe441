// Processes: each is a real host process of the same handset, started with posix_spawn. The
// command line travels verbatim in HANDSET_CMDLINE, the reserved process-table slot in
// HANDSET_PROCESS.
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "handset/handles.h"
#include "handset/host/kernel.h"
#include "handset/host/modules.h"
#include "handset/host/root.h"
#include "handset/host/starts.h"
#include "handset/host/text.h"
#include "handset/kernel.h"
#include "kernel_handle.h"
#include "objects.h"
#include "process_table.h"

extern char** environ;

using namespace hs::kernel;

namespace {
const char* g_startCommandLine = nullptr;  // HANDSET_CMDLINE as this process was given it

// Runs before main. The text is copied because the variable is then removed from the environment;
// the copy is kept for the life of the process.
__attribute__((constructor)) void ReadCommandLine() {
    if (const char* env = std::getenv("HANDSET_CMDLINE")) {
        g_startCommandLine = strdup(env);
        unsetenv("HANDSET_CMDLINE");  // the processes this one starts get their own
    }
}

bool IsSpace(wchar_t c) {
    return c == L' ' || c == L'\t';
}

// The program a command line names first (quoted or up to white space), and the rest.
void SplitProgram(const std::wstring& line, std::wstring* program, std::wstring* rest) {
    // For the line "a b" c d, with those quotes, the program is a b and the rest is c d. Without a
    // closing quote the program takes all that follows the opening one.
    size_t i = 0;
    while (i < line.size() && IsSpace(line[i])) ++i;
    size_t end;
    if (i < line.size() && line[i] == L'"') {
        end = line.find(L'"', i + 1);
        *program = line.substr(i + 1, end == std::wstring::npos ? std::wstring::npos : end - i - 1);
        end = end == std::wstring::npos ? line.size() : end + 1;
    } else {
        end = i;
        while (end < line.size() && !IsSpace(line[end])) ++end;
        *program = line.substr(i, end - i);
    }
    while (end < line.size() && IsSpace(line[end])) ++end;
    *rest = line.substr(end);
}

// Host arguments for the child's argv, for its own tools (the platform's command line is the
// verbatim text): white space separates, double quotes group.
std::vector<std::string> SplitArguments(const std::wstring& line) {
    std::vector<std::string> out;
    std::wstring current;
    // any marks that an argument has begun, even an empty one. A pair of quotes alone gives an
    // empty argument, while a run of spaces gives none.
    bool quoted = false, any = false;
    for (wchar_t c : line) {
        if (c == L'"') {
            quoted = !quoted;
            any = true;
        } else if (IsSpace(c) && !quoted) {
            if (any) out.push_back(hs::ToUtf8(current));
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any) out.push_back(hs::ToUtf8(current));
    return out;
}

// Started from a shell: the arguments joined, quoted where they hold white space.
std::wstring JoinedArguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::wstring line;
    // Each argument ends with a null character. The search starts at the first of them, which
    // skips the program's own name.
    size_t at = all.find('\0');
    // Stops at the final null. The arguments a b and c, given separately, become "a b" c.
    while (at != std::string::npos && at + 1 < all.size()) {
        size_t next = all.find('\0', at + 1);
        std::wstring arg =
            hs::FromUtf8(all.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
        if (!line.empty()) line += L' ';
        // An empty argument is quoted too, or it would vanish when the line is split again.
        bool quote = arg.empty() || arg.find_first_of(L" \t") != std::wstring::npos;
        line += quote ? L"\"" + arg + L"\"" : arg;
        at = next;
    }
    return line;
}

bool Dropped(const char* entry) {
    // The equals sign is part of each prefix, so a variable whose name only begins the same way is
    // still passed on.
    static const char* const kOwn[] = {"HANDSET_ROOT=", "HANDSET_CMDLINE=", "HANDSET_PROCESS="};
    for (const char* prefix : kOwn) {
        if (std::strncmp(entry, prefix, std::strlen(prefix)) == 0) return true;
    }
    return false;
}

// Takes the error number that posix_spawn returns, not errno.
DWORD SpawnError(int rc) {
    switch (rc) {
        case ENOENT:
        case ENOTDIR:
            return ERROR_FILE_NOT_FOUND;
        case EACCES:
        case ENOEXEC:
            return ERROR_BAD_EXE_FORMAT;
        case ENOMEM:
        case EAGAIN:
            return ERROR_NOT_ENOUGH_MEMORY;
        default:
            return ERROR_GEN_FAILURE;
    }
}

// Starts the host program with its own argv and environment. Returns 0 with *pid set, or an error
// number.
int Spawn(const std::string& hostPath, const std::wstring& arguments, const ChildEntry& child, pid_t* pid) {
    std::vector<std::string> args = SplitArguments(arguments);
    // Inserted before the pointers are collected, since inserting can move the strings. From here
    // to the spawn, args must not change.
    args.insert(args.begin(), hostPath);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // Slot and generation travel together: slot 3 at generation 7 is passed as 3:7. These strings,
    // too, must outlive the pointers to them in envp.
    std::vector<std::string> own = {
        "HANDSET_ROOT=" + hs::RootDir(), "HANDSET_CMDLINE=" + hs::ToUtf8(arguments),
        "HANDSET_PROCESS=" + std::to_string(child.proc) + ":" + std::to_string(child.gen)};
    std::vector<char*> envp;
    for (char** e = environ; e && *e; ++e) {
        // This process's own values of the three variables are left out, so the child sees each of
        // them just once.
        if (!Dropped(*e)) envp.push_back(*e);
    }
    for (auto& e : own) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // A child would otherwise inherit this thread's blocked signals and the signals this process
    // ignores. It starts with none blocked and default handling.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    int rc = posix_spawn(pid, hostPath.c_str(), nullptr, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    return rc;
}

bool ProcessOf(HANDLE h, Resolved* r) {
    return Resolve(h, r, kProcess);
}
}  // namespace

// Starts a program and hands the caller its process and thread handles. The table entry is
// reserved first, because its number has to be in the child's environment. After that either
// ChildFailed or ChildStarted must follow.
extern "C" BOOL CreateProcessW(LPCWSTR pszImageName, LPWSTR pszCmdLine, LPSECURITY_ATTRIBUTES,
                               LPSECURITY_ATTRIBUTES, BOOL, DWORD fdwCreate, LPVOID, LPCWSTR, LPSTARTUPINFOW,
                               LPPROCESS_INFORMATION pProcInfo) {
    CheckTerminated();
    // The spawned child runs at once, so a suspended start is refused.
    if (fdwCreate & CREATE_SUSPENDED) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    std::wstring program, arguments;
    // With an image name the whole command line counts as arguments. Without one, app x y is split
    // into the program app and the arguments x y.
    if (pszImageName && *pszImageName) {
        program = pszImageName;
        arguments = pszCmdLine ? pszCmdLine : L"";
    } else if (pszCmdLine) {
        SplitProgram(pszCmdLine, &program, &arguments);
    }
    if (program.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string hostPath;
    if (!hs::modules::ResolveProgram(program, &hostPath)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    ChildEntry child;
    if (!ReserveChild(program, &child)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    pid_t pid = 0;
    int rc = Spawn(hostPath, arguments, child, &pid);
    if (rc != 0) {
        ChildFailed(child);
        SetLastError(SpawnError(rc));
        return FALSE;
    }
    ChildStarted(child, pid);
    RecordStart(program, arguments, static_cast<unsigned long>(pid));
    // The references were already in the child's entry; these handles take them over and release
    // them when closed.
    HANDLE process = MakeHandle(child.object, child.objectGen, child.processRef, kProcess, kModeAny);
    HANDLE thread = MakeHandle(child.thread, child.threadGen, child.threadRef, kThread, kModeAny);
    if (pProcInfo) {
        *pProcInfo = PROCESS_INFORMATION{process, thread, DWORD(pid), DWORD(pid)};
    } else {
        // With nowhere to return the handles, closing them gives up the references at once. The
        // child runs on.
        CloseHandle(process);
        CloseHandle(thread);
    }
    return TRUE;
}

extern "C" HANDLE OpenProcess(DWORD, BOOL, DWORD IDProcess) {
    const uint32_t me = MyProc();
    uint32_t object = 0, gen = 0, ref = 0;
    {
        KernelLock lock;
        for (uint32_t proc = 1; proc <= kMaxProcesses && !object; ++proc) {
            if (Slot(proc).state == kSlotFree || Slot(proc).pid != IDProcess) continue;
            // A process that died is reaped first, so its old pid does not open it. Reaping can
            // free the slot, so its state is read again below, and the search goes on if it is
            // gone.
            ReapIfDead(lock, proc);
            const ProcessSlot& p = Slot(proc);
            if (p.state == kSlotFree || !Alive(p.object, p.objectGen)) continue;
            object = p.object;
            gen = p.objectGen;
            // Sets object even when the reference is refused, which ends the loop and lets the
            // code below tell a full table from an unknown pid.
            ref = AddRef(object, me, kModeAny);
        }
    }
    if (!object) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!ref) {
        SetLastError(TableFullError());
        return nullptr;
    }
    return MakeHandle(object, gen, ref, kProcess, kModeAny);
}

// Notes the exit code in the process's slot, then kills it. What the kill needs is copied out, so
// that neither _exit nor kill runs with the kernel lock held.
extern "C" BOOL TerminateProcess(HANDLE hProcess, DWORD uExitCode) {
    CheckTerminated();
    Resolved r;
    if (!ProcessOf(hProcess, &r)) return FALSE;
    uint32_t myObject, myGen;
    MyProcessObject(&myObject, &myGen);
    pid_t pid = 0;
    uint64_t startTicks = 0;
    {
        KernelLock lock;
        ProcessState& ps = Obj(r.object).u.process;
        if (!ps.ended && ps.proc) {
            ProcessSlot& p = Slot(ps.proc);
            // The first exit code recorded stays; a later call does not replace it. It is noted
            // beforehand because a process ended by SIGKILL cannot report one.
            if (!p.exitKnown) {
                p.exitCode = uExitCode;
                p.exitKnown = 1;
            }
            pid = pid_t(p.pid);
            startTicks = p.startTicks;
        }
    }
    if (pid == 0) {
        SetLastError(ERROR_ACCESS_DENIED);  // it has ended
        return FALSE;
    }
    // A process ending itself needs no signal. The host passes on only the low 8 bits of the
    // status, so 256 would read as 0 there, but the slot has the full code.
    if (r.object == myObject) _exit(int(uExitCode));
    // A pid that names another process by now (the slot outlived it) is left alone.
    if (startTicks && StartTicksOf(pid) != startTicks) return TRUE;
    // ESRCH means the process is already gone, which counts as success.
    if (kill(pid, SIGKILL) != 0 && errno != ESRCH) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

extern "C" BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
    Resolved r;
    if (!ProcessOf(hProcess, &r)) return FALSE;
    if (!lpExitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    KernelLock lock;
    ProcessState& ps = Obj(r.object).u.process;
    // Brings the state up to date first, so a process that died without reporting is not given as
    // still active. ps refers to the shared record, so the next line reads the result.
    if (!ps.ended && ps.proc) ReapIfDead(lock, ps.proc);
    *lpExitCode = ps.ended ? ps.exitCode : STILL_ACTIVE;
    return TRUE;
}

namespace hs::kernel {
bool ProgramOfProcess(HANDLE process, std::wstring* program) {
    Resolved r;
    if (!Resolve(process, &r, kProcess)) return false;
    KernelLock lock;
    const ProcessState& ps = Obj(r.object).u.process;
    if (!ps.ended && ps.proc) ReapIfDead(lock, ps.proc);
    // The slot may belong to a later process by now; the generation tells whether it is still the
    // one this object stands for.
    if (ps.ended || !ps.proc || Slot(ps.proc).gen != ps.procGen) return false;
    *program = Slot(ps.proc).program;
    return true;
}
}  // namespace hs::kernel

extern "C" HANDLE GetCurrentProcess(void) {
    return CurrentProcessPseudoHandle();
}

// The host pid serves as the process id, the same number that CreateProcessW returns and
// OpenProcess looks for.
extern "C" DWORD GetCurrentProcessId(void) {
    return DWORD(getpid());
}

// Only the arguments, as the phone hands them to a program.
extern "C" LPWSTR GetCommandLineW(void) {
    // Built on the first call and never freed, so the pointer stays valid until the process ends.
    // Callers share one buffer, and a change made by one is seen by the rest.
    static std::wstring* line =
        new std::wstring(g_startCommandLine ? hs::FromUtf8(g_startCommandLine) : JoinedArguments());
    return line->data();
}
