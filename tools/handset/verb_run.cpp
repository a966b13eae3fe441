// handset run PROGRAM [ARGS...]: starts a program of the handset by its CE path and prints its
// process id; the program keeps running after the tool ends, its output in <root>/run/programs.log.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "handset/handles.h"
#include "handset/host/modules.h"
#include "handset/host/root.h"
#include "handset/host/text.h"
#include "handset/kernel.h"
#include "verbs.h"

namespace handset_tool {

namespace {
bool EndsWithExe(const std::wstring& name) {
    return name.size() > 4 && hs::EqualsNoCase(name.substr(name.size() - 4), L".exe");
}

// The platform's command line: the arguments joined, quoted where they hold white space.
std::wstring CommandLine(const Args& args) {
    std::wstring line;
    for (size_t i = 1; i < args.size(); ++i) {
        std::wstring arg = hs::FromUtf8(args[i]);
        if (!line.empty()) line += L' ';
        bool quote = arg.empty() || arg.find_first_of(L" \t") != std::wstring::npos;
        line += quote ? L"\"" + arg + L"\"" : arg;
    }
    return line;
}

// The program's standard output and error go to <root>/run/programs.log and its input is
// /dev/null: holding the tool's own would keep whoever reads the tool's output
// (pid=$(handset run ...)) waiting until the program ends.
class DetachedStdio {
public:
    DetachedStdio() {
        std::fflush(stdout);
        std::fflush(stderr);
        int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        int log =
            ::open(hs::RootPath("run/programs.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (log < 0) log = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        const int targets[3] = {in, log, log};
        for (int fd = 0; fd < 3; ++fd) {
            saved_[fd] = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
            if (saved_[fd] >= 0 && targets[fd] >= 0) ::dup2(targets[fd], fd);
        }
        if (in >= 0) ::close(in);
        if (log >= 0) ::close(log);
    }
    ~DetachedStdio() {
        for (int fd = 0; fd < 3; ++fd) {
            if (saved_[fd] < 0) continue;
            ::dup2(saved_[fd], fd);
            ::close(saved_[fd]);
        }
    }

private:
    int saved_[3] = {-1, -1, -1};
};
}  // namespace

int RunRun(const Args& args) {
    if (args.empty() || args[0].empty()) return UsageError("run", "missing the program");
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i].find('"') != std::string::npos) {
            return UsageError("run", "an argument cannot hold a double quote: \"" + args[i] + "\"");
        }
    }
    std::string hostPath;
    std::wstring ceName;
    if (!hs::modules::ResolveProgram(hs::FromUtf8(args[0]), &hostPath) ||
        !hs::modules::ProgramCeName(hostPath, &ceName)) {
        return Failure("run", "the handset has no program \"" + args[0] + "\"");
    }
    if (!EndsWithExe(ceName)) return Failure("run", hs::ToUtf8(ceName) + " is not a program");

    DWORD pid = 0;
    std::string error;
    if (!StartProgram(ceName, CommandLine(args), &pid, &error)) return Failure("run", error);
    std::printf("%lu\n", static_cast<unsigned long>(pid));
    return 0;
}

bool StartProgram(const std::wstring& ceName, std::wstring commandLine, DWORD* pid, std::string* error) {
    // Started by its full path, so that the process table names it as the phone does.
    std::wstring program = L"\\Windows\\" + ceName;
    PROCESS_INFORMATION info{};
    BOOL started;
    {
        DetachedStdio detached;
        started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 nullptr, nullptr, &info);
    }
    if (!started) {
        *error = "cannot start " + hs::ToUtf8(program) + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    *pid = info.dwProcessId;
    return true;
}

}  // namespace handset_tool
