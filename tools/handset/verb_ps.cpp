// handset ps | stop | kill: the handset's processes with their top-level windows, and ending them.
//
// ps prints, in process id order, one line per process and after it one line per top-level
// window of that process, topmost first:
//   process PID PROGRAM
//   window PID "CLASS" "TITLE"
// PROGRAM is the CE path the process was started as (or the host program's name); in CLASS and
// TITLE a backslash, a double quote and control characters are escaped (\\, \", \n, \xNN).
//
// stop posts WM_CLOSE to every top-level window, waits up to kCloseWaitMs for those processes
// to end, then terminates what is left, and prints one line per process it ended (the Today
// screen's process is ended before the others):
//   closed PID PROGRAM       ended after WM_CLOSE (or on its own while stop waited)
//   terminated PID PROGRAM   ended by TerminateProcess, exit code kTerminatedExitCode
// The tool itself and the processes it runs under (a test, a script of the handset) are left.
//
// kill ends one process at once, by its id or its program (its CE path or file name, ignoring
// case; a program that runs twice is named by PID), and prints "killed PID PROGRAM".
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "handset/handles.h"
#include "handset/host/kernel.h"
#include "handset/host/text.h"
#include "handset/kernel.h"
#include "handset/registry.h"
#include "handset/user.h"
#include "verbs.h"

namespace handset_tool {

namespace {
constexpr DWORD kCloseWaitMs = 3000;
constexpr DWORD kTerminateWaitMs = 5000;
constexpr DWORD kTerminatedExitCode = 1;
constexpr DWORD kKilledExitCode = 0xC0000005;  // as a process that crashed

struct TopWindow {
    HWND hwnd;
    DWORD pid;
};

std::vector<TopWindow> TopLevelWindows() {
    std::vector<TopWindow> windows;
    EnumWindows(
        [](HWND hwnd, LPARAM list) -> BOOL {
            DWORD pid = 0;
            GetWindowThreadProcessId(hwnd, &pid);
            reinterpret_cast<std::vector<TopWindow>*>(list)->push_back({hwnd, pid});
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

// This process and the ones it runs under.
std::set<DWORD> SelfAndAncestors() {
    std::set<DWORD> pids;
    for (pid_t pid = getpid(); pid > 1 && pids.insert(DWORD(pid)).second;) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        size_t paren = text.rfind(')');
        if (paren == std::string::npos) break;
        std::istringstream rest(text.substr(paren + 1));
        std::string state;
        rest >> state >> pid;
        if (!rest) break;
    }
    return pids;
}

std::vector<hs::kernel::ProcessEntry> OtherProcesses(const std::set<DWORD>& leave) {
    std::vector<hs::kernel::ProcessEntry> list = hs::kernel::ListProcesses();
    std::erase_if(list, [&](const hs::kernel::ProcessEntry& p) { return leave.count(p.pid) != 0; });
    std::sort(list.begin(), list.end(), [](auto& a, auto& b) { return a.pid < b.pid; });
    return list;
}

std::string Quoted(const std::wstring& text) {
    std::string out = "\"";
    for (char c : hs::ToUtf8(text)) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (byte < 0x20 || byte == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::wstring ClassOf(HWND hwnd) {
    wchar_t name[256] = {};
    GetClassNameW(hwnd, name, 256);
    return name;
}

std::wstring TitleOf(HWND hwnd) {
    std::wstring title(size_t(std::max(0, GetWindowTextLengthW(hwnd))) + 1, L'\0');
    title.resize(size_t(std::max(0, GetWindowTextW(hwnd, title.data(), int(title.size())))));
    return title;
}

// GetExitCodeProcess looks at the process itself; a wait that may not block only sees an end that
// a waiting thread has already noticed.
bool Ended(HANDLE process) {
    DWORD code = 0;
    return WaitForSingleObject(process, 0) == WAIT_OBJECT_0 ||
           (GetExitCodeProcess(process, &code) && code != STILL_ACTIVE);
}
}  // namespace

int RunPs(const Args& args) {
    if (!args.empty()) return UsageError("ps", "unexpected argument \"" + args[0] + "\"");
    const std::vector<TopWindow> windows = TopLevelWindows();
    for (const auto& p : OtherProcesses({DWORD(getpid())})) {
        const std::string pid = std::to_string(p.pid);
        std::printf("process %s %s\n", pid.c_str(), hs::ToUtf8(p.program).c_str());
        for (const TopWindow& w : windows) {
            if (w.pid != p.pid) continue;
            std::printf("window %s %s %s\n", pid.c_str(), Quoted(ClassOf(w.hwnd)).c_str(),
                        Quoted(TitleOf(w.hwnd)).c_str());
        }
    }
    return 0;
}

// The shell's window closes only on WM_CLOSE with the guard pair of its settings (what the Today
// item sends); every other window gets a plain WM_CLOSE.
void CloseParameters(HWND window, WPARAM* wParam, LPARAM* lParam) {
    *wParam = 0;
    *lParam = 0;
    if (ClassOf(window) != L"QorPelara2D") return;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Qor\\Pelara2D", 0, 0, &key) != ERROR_SUCCESS) return;
    DWORD values[2] = {};
    const wchar_t* names[2] = {L"CloseGuardW", L"CloseGuardL"};
    for (int i = 0; i < 2; ++i) {
        DWORD type = 0, size = sizeof(DWORD);
        if (RegQueryValueExW(key, names[i], nullptr, &type, reinterpret_cast<BYTE*>(&values[i]), &size) !=
                ERROR_SUCCESS ||
            type != REG_DWORD) {
            values[i] = 0;
        }
    }
    RegCloseKey(key);
    *wParam = values[0];
    *lParam = LPARAM(values[1]);
}

int RunStop(const Args& args) {
    if (!args.empty()) return UsageError("stop", "unexpected argument \"" + args[0] + "\"");
    struct Target {
        hs::kernel::ProcessEntry entry;
        HANDLE handle = nullptr;
        bool asked = false;
        bool terminated = false;
        bool today = false;  // runs the Today screen
    };
    std::vector<Target> targets;
    for (auto& p : OtherProcesses(SelfAndAncestors())) {
        // A process that is gone before it could be opened has ended by itself: nothing to stop.
        if (HANDLE h = OpenProcess(PROCESS_ALL_ACCESS, FALSE, p.pid)) targets.push_back({p, h});
    }
    const std::vector<TopWindow> windows = TopLevelWindows();
    for (const TopWindow& w : windows) {
        if (ClassOf(w.hwnd) != L"DesktopExplorerWindow") continue;
        for (Target& t : targets) t.today |= t.entry.pid == w.pid;
    }

    // The Today screen goes first: its item would start the shell again once the shell ended.
    auto stop = [&](bool today) {
        for (const TopWindow& w : windows) {
            for (Target& t : targets) {
                if (t.today != today || t.entry.pid != w.pid) continue;
                WPARAM wParam = 0;
                LPARAM lParam = 0;
                CloseParameters(w.hwnd, &wParam, &lParam);
                if (PostMessageW(w.hwnd, WM_CLOSE, wParam, lParam)) t.asked = true;
            }
        }
        // Only those that were asked get the time to close; the wait ends as soon as they all have.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCloseWaitMs);
        for (Target& t : targets) {
            if (t.today != today || !t.asked) continue;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            WaitForSingleObject(t.handle, DWORD(std::max<int64_t>(0, left.count())));
        }
        for (Target& t : targets) {
            if (t.today != today || Ended(t.handle)) continue;
            t.terminated = TerminateProcess(t.handle, kTerminatedExitCode) != FALSE;
            if (today && t.terminated) WaitForSingleObject(t.handle, kTerminateWaitMs);
        }
    };
    stop(true);
    stop(false);

    int failures = 0;
    for (Target& t : targets) {
        const std::string what = std::to_string(t.entry.pid) + " " + hs::ToUtf8(t.entry.program);
        if (t.terminated && WaitForSingleObject(t.handle, kTerminateWaitMs) != WAIT_OBJECT_0) {
            std::fprintf(stderr, "handset: stop: %s does not end\n", what.c_str());
            ++failures;
        } else {
            std::printf("%s %s\n", t.terminated ? "terminated" : "closed", what.c_str());
        }
        CloseHandle(t.handle);
    }
    return failures ? 1 : 0;
}

int RunKill(const Args& args) {
    if (args.size() != 1) return UsageError("kill", "expected one PROGRAM or PID");
    const std::string& what = args[0];
    int pid = 0;
    const bool byPid = ParseInteger(what, 1, 0x7FFFFFFF, &pid);
    const std::wstring name = hs::FromUtf8(what);
    std::vector<hs::kernel::ProcessEntry> found;
    for (auto& p : OtherProcesses(SelfAndAncestors())) {
        const std::wstring& program = p.program;
        const std::wstring file = program.substr(program.find_last_of(L'\\') + 1);
        if (byPid ? p.pid == DWORD(pid) : hs::EqualsNoCase(program, name) || hs::EqualsNoCase(file, name))
            found.push_back(p);
    }
    if (found.empty()) return Failure("kill", "no process " + what + " runs");
    if (found.size() > 1)
        return Failure("kill",
                       std::to_string(found.size()) + " processes run " + what + ": name one by its PID");
    HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, found[0].pid);
    // Ended at once, as a crash ends it: no message, no chance to clean up.
    const bool killed = process && TerminateProcess(process, kKilledExitCode) &&
                        WaitForSingleObject(process, kTerminateWaitMs) == WAIT_OBJECT_0;
    if (process) CloseHandle(process);
    if (!killed) return Failure("kill", "cannot end " + what);
    std::printf("killed %lu %s\n", static_cast<unsigned long>(found[0].pid),
                hs::ToUtf8(found[0].program).c_str());
    return 0;
}

}  // namespace handset_tool
