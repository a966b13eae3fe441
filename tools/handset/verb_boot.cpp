// handset boot: makes sure the handset exists, shows what it is, runs the phone's start list
// (HKLM "Init": "LaunchNN" in the order of NN, each after the "DependNN" it names have signalled
// that they started) and prints the debug log. One line per entry of the start list:
//   started NN PID PROGRAM    started now, with NN as its command line
//   running NN PID PROGRAM    already running on this handset: left as it is
// An entry whose program the handset does not have, or whose dependencies do not start within
// kDependWaitMs, is reported on stderr and not started; the exit code is then 1. The boot returns
// once what it started has signalled that it is up (or has ended), kDependWaitMs at the most, so
// that what follows sees the phone up.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "handset/debug.h"
#include "handset/host/debuglog.h"
#include "handset/host/init.h"
#include "handset/host/kernel.h"
#include "handset/host/modules.h"
#include "handset/host/registry.h"
#include "handset/host/root.h"
#include "handset/host/text.h"
#include "handset/handles.h"
#include "handset/kernel.h"
#include "verbs.h"

namespace handset_tool {

namespace {
constexpr DWORD kDependWaitMs = 10'000;

// The CE names of the programs and modules in the build's program table.
std::string BuiltPrograms() {
    std::ifstream in(hs::BinDir() + "/handset-programs.tsv");
    std::string line, names;
    while (std::getline(in, line)) {
        size_t tab = line.find('\t');
        if (tab == 0 || tab == std::string::npos) continue;
        names += (names.empty() ? "" : ", ") + line.substr(0, tab);
    }
    return names.empty() ? "none yet" : names;
}

bool WaitStarted(DWORD number) {
    HANDLE started = CreateEventW(nullptr, TRUE, FALSE, hs::init::StartedEventName(number).c_str());
    if (!started) return false;
    const bool set = WaitForSingleObject(started, kDependWaitMs) == WAIT_OBJECT_0;
    CloseHandle(started);
    return set;
}

struct Started {
    DWORD number;
    DWORD pid;
};

// Waits until each program started now has signalled its entry's number, or has ended.
void WaitUntilUp(const std::vector<Started>& started) {
    const DWORD begin = GetTickCount();
    for (const Started& s : started) {
        HANDLE up = CreateEventW(nullptr, TRUE, FALSE, hs::init::StartedEventName(s.number).c_str());
        HANDLE process = OpenProcess(0, FALSE, s.pid);
        if (up && process) {
            const DWORD spent = GetTickCount() - begin;
            HANDLE either[] = {up, process};
            if (spent < kDependWaitMs) WaitForMultipleObjects(2, either, FALSE, kDependWaitMs - spent);
        }
        if (process) CloseHandle(process);
        if (up) CloseHandle(up);
    }
}

// Runs the start list; the number of entries that could not be started.
int RunStartList() {
    int failures = 0;
    std::vector<std::string> problems;
    const std::vector<hs::init::StartEntry> entries = hs::init::ReadStartList(&problems);
    for (const std::string& problem : problems) {
        std::fprintf(stderr, "handset: boot: start list: %s\n", problem.c_str());
        ++failures;
    }
    const std::vector<hs::kernel::ProcessEntry> running = hs::kernel::ListProcesses();
    std::vector<Started> started;
    for (const hs::init::StartEntry& entry : entries) {
        const std::string number = std::to_string(entry.number);
        std::string hostPath;
        std::wstring ceName;
        if (!hs::modules::ResolveProgram(entry.program, &hostPath) ||
            !hs::modules::ProgramCeName(hostPath, &ceName)) {
            std::fprintf(stderr, "handset: boot: Launch%s: the handset has no program \"%s\"\n",
                         number.c_str(), hs::ToUtf8(entry.program).c_str());
            ++failures;
            continue;
        }
        const std::wstring program = L"\\Windows\\" + ceName;
        auto it = std::find_if(running.begin(), running.end(), [&](const hs::kernel::ProcessEntry& p) {
            return hs::EqualsNoCase(p.program, program);
        });
        if (it != running.end()) {
            std::printf("running %s %lu %s\n", number.c_str(), static_cast<unsigned long>(it->pid),
                        hs::ToUtf8(program).c_str());
            continue;
        }
        bool ready = true;
        for (DWORD depend : entry.depends) {
            if (!WaitStarted(depend)) {
                std::fprintf(stderr, "handset: boot: Launch%s waits for %lu, which has not started\n",
                             number.c_str(), static_cast<unsigned long>(depend));
                ready = false;
                break;
            }
        }
        DWORD pid = 0;
        std::string error;
        if (!ready || !StartProgram(ceName, std::to_wstring(entry.number), &pid, &error)) {
            if (!error.empty())
                std::fprintf(stderr, "handset: boot: Launch%s: %s\n", number.c_str(), error.c_str());
            ++failures;
            continue;
        }
        std::printf("started %s %lu %s\n", number.c_str(), static_cast<unsigned long>(pid),
                    hs::ToUtf8(program).c_str());
        std::fflush(stdout);
        started.push_back({entry.number, pid});
    }
    WaitUntilUp(started);
    return failures;
}
}  // namespace

int RunBoot(const Args& args) {
    if (!args.empty()) return UsageError("boot", "unexpected argument \"" + args[0] + "\"");
    const std::string& root = hs::RootDir();  // makes the handset when the root holds none
    if (!std::filesystem::exists(hs::RootPath("handset.ini"))) {
        return Failure("boot", "there is no handset at " + root + " and none could be made");
    }
    std::string problem;
    if (!hs::registry::CheckRegistry(&problem)) return Failure("boot", problem);
    hs::HandsetSize size = hs::ScreenSize();
    std::string screen = std::to_string(size.width) + "x" + std::to_string(size.height);
    std::printf("handset: %s\n", root.c_str());
    std::printf("screen: %s\n", screen.c_str());
    std::printf("registry: %s\n", hs::RootPath("registry.db").c_str());
    std::printf("file system: %s\n", hs::RootPath("fs").c_str());
    std::printf("programs: %s\n", BuiltPrograms().c_str());
    OutputDebugStringW(hs::FromUtf8("handset boot: " + root + " " + screen + "\n").c_str());
    std::fflush(stdout);
    const int failures = RunStartList();

    std::printf("debug log: %s\n", hs::debuglog::Path().c_str());
    hs::debuglog::Reader reader(hs::debuglog::Follow::No);
    std::string text;
    if (!reader.ReadNew(&text)) return Failure("boot", "cannot read " + hs::debuglog::Path());
    std::fwrite(text.data(), 1, text.size(), stdout);
    return failures ? 1 : 0;
}

}  // namespace handset_tool
