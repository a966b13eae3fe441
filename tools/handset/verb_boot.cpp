// handset boot [--hold SIGNAL...] | release SIGNAL: makes sure the handset exists, shows what it is, runs the
// phone's start list (HKLM "Init": "LaunchNN" in the order of NN, each after the "DependNN" it names have
// signalled that they started) and prints the debug log. One line per entry of the start list:
//   started NN PID PROGRAM    started now, with NN as its command line
//   running NN PID PROGRAM    already running on this handset: left as it is
// An entry whose program the handset does not have, or whose dependencies do not start within
// kDependWaitMs, is reported on stderr and not started; the exit code is then 1. Once what it
// started has signalled that it is up (or has ended), kDependWaitMs at the most, the boot gives the
// phone's signals (All_Awake, the key SYSTEM\Shell\Booted) unless `--hold` holds them back, and
// when it started the Today screen now (whose item starts the shell), waits for the shell's first
// frame and prints "first frame: N ms after the boot began", so that what follows sees the shell.
// `handset release SIGNAL` gives a held signal.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "handset/debug.h"
#include "handset/host/boot_holds.h"
#include "handset/host/debuglog.h"
#include "handset/host/init.h"
#include "handset/host/kernel.h"
#include "handset/host/modules.h"
#include "handset/host/registry.h"
#include "handset/host/root.h"
#include "handset/host/text.h"
#include "handset/handles.h"
#include "handset/kernel.h"
#include "handset/registry.h"
#include "verbs.h"

namespace handset_tool {

namespace {
constexpr DWORD kDependWaitMs = 10'000;
// The Today screen's item starts the shell once the phone is up; the boot waits that long for the
// shell's first frame.
constexpr wchar_t kTodayScreen[] = L"shell32.exe";
constexpr char kFirstFrame[] = "QorHome first frame";
constexpr int kFirstFrameWaitMs = 10'000;
constexpr wchar_t kBootedKey[] = L"SYSTEM\\Shell\\Booted";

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

// Runs the start list; the number of entries that could not be started. `today` tells whether it
// started the Today screen now.
int RunStartList(bool* today) {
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
        *today |= hs::EqualsNoCase(ceName, kTodayScreen);
    }
    WaitUntilUp(started);
    return failures;
}

// Gives one signal of the boot: sets All_Awake (which the device host keeps), or makes the key of
// a finished welcome screen. The others are given by their owners once released.
bool GiveSignal(const std::wstring& signal, std::string* error) {
    if (signal == L"awake") {
        HANDLE awake = CreateEventW(nullptr, TRUE, FALSE, L"All_Awake");
        if (awake) {
            SetEvent(awake);
            CloseHandle(awake);
        }
        if (!awake && error) *error = "cannot set All_Awake";
        return awake != nullptr;
    }
    if (signal == L"booted") {
        HKEY key = nullptr;
        LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kBootedKey, 0, nullptr, 0, 0, nullptr, &key, nullptr);
        if (rc == ERROR_SUCCESS) RegCloseKey(key);
        if (rc != ERROR_SUCCESS && error)
            *error = "cannot create SYSTEM\\Shell\\Booted (error " + std::to_string(rc) + ")";
        return rc == ERROR_SUCCESS;
    }
    return true;
}

// Waits for the shell's first frame in the log; the milliseconds since `begin`, or -1.
long long WaitFirstFrame(hs::debuglog::Reader& log, std::chrono::steady_clock::time_point begin) {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + milliseconds(kFirstFrameWaitMs);
    for (;;) {
        std::string text;
        if (!log.ReadNew(&text)) return -1;
        if (text.find(kFirstFrame) != std::string::npos)
            return duration_cast<milliseconds>(steady_clock::now() - begin).count();
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0 || !log.WaitForChange(int(left))) return -1;
    }
}
}  // namespace

int RunBoot(const Args& args) {
    const auto begin = std::chrono::steady_clock::now();
    std::vector<std::wstring> holds;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--hold" || i + 1 == args.size())
            return UsageError("boot", "unexpected argument \"" + args[i] + "\"");
        while (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) {
            std::wstring signal = hs::FromUtf8(args[++i]);
            if (!hs::init::IsBootSignal(signal))
                return UsageError(
                    "boot",
                    "\"" + args[i] + "\" is no signal of the boot (shellapi, awake, booted, statestore)");
            holds.push_back(signal);
        }
    }
    const std::string& root = hs::RootDir();  // makes the handset when the root holds none
    if (!std::filesystem::exists(hs::RootPath("handset.ini"))) {
        return Failure("boot", "there is no handset at " + root + " and none could be made");
    }
    std::string problem;
    if (!hs::registry::CheckRegistry(&problem)) return Failure("boot", problem);
    if (!hs::init::SetBootHolds(holds, &problem)) return Failure("boot", problem);
    auto held = [&](const wchar_t* signal) {
        return std::find(holds.begin(), holds.end(), signal) != holds.end();
    };
    // Until released, the welcome screen has not finished.
    if (held(L"booted")) RegDeleteKeyW(HKEY_LOCAL_MACHINE, kBootedKey);
    hs::HandsetSize size = hs::ScreenSize();
    std::string screen = std::to_string(size.width) + "x" + std::to_string(size.height);
    std::printf("handset: %s\n", root.c_str());
    std::printf("screen: %s\n", screen.c_str());
    std::printf("registry: %s\n", hs::RootPath("registry.db").c_str());
    std::printf("file system: %s\n", hs::RootPath("fs").c_str());
    std::printf("programs: %s\n", BuiltPrograms().c_str());
    // What the log holds already is an earlier boot's.
    hs::debuglog::Reader follow(hs::debuglog::Follow::Yes);
    std::string earlier;
    follow.ReadNew(&earlier);
    OutputDebugStringW(hs::FromUtf8("handset boot: " + root + " " + screen + "\n").c_str());
    std::fflush(stdout);
    bool today = false;
    int failures = RunStartList(&today);
    for (const wchar_t* signal : {L"awake", L"booted"}) {
        if (held(signal)) continue;
        if (!GiveSignal(signal, &problem)) {
            std::fprintf(stderr, "handset: boot: %s\n", problem.c_str());
            ++failures;
        }
    }
    if (today && holds.empty()) {
        const long long ms = WaitFirstFrame(follow, begin);
        if (ms >= 0) {
            std::printf("first frame: %lld ms after the boot began\n", ms);
        } else {
            std::printf("first frame: none within %d ms\n", kFirstFrameWaitMs);
        }
    }

    std::printf("debug log: %s\n", hs::debuglog::Path().c_str());
    hs::debuglog::Reader reader(hs::debuglog::Follow::No);
    std::string text;
    if (!reader.ReadNew(&text)) return Failure("boot", "cannot read " + hs::debuglog::Path());
    std::fwrite(text.data(), 1, text.size(), stdout);
    return failures ? 1 : 0;
}

int RunRelease(const Args& args) {
    if (args.size() != 1) return UsageError("release", "expected one SIGNAL");
    const std::wstring signal = hs::FromUtf8(args[0]);
    std::string error;
    if (!hs::init::ReleaseHold(signal, &error) || !GiveSignal(signal, &error))
        return Failure("release", error);
    return 0;
}

}  // namespace handset_tool
