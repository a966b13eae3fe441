// A program that carries a DebLog copy and runs the logging calls its command line names, so that
// the tests can arrange the registry before the copy's static initialiser runs.
//
// Commands (each a few arguments; "<empty>" stands for an empty text):
//   reg <zone> <name>            DebLogRegisterZone with the source "client_main.cpp" line 42
//   regnull <zone>               the same with a NULL name
//   enabled <zone> <severity>    DebLogIsZoneEnabled
//   msg <zone> <severity> <text> the tested pattern: test, location without source, print
//   at <zone> <severity> <text>  the same with the source "client_main.cpp" line 42
//   err <zone> <severity> <code> location with an error code (source line 7); the format is ignored
//   trace <zone> <text>          location (zone, 0, 0, NULL, 0) and print without the test
//   long <zone> <severity> <n>   a message of n 'x'
//   raw <text>                   DebLogPrint with no location before it
//   dupset <zone> <sev> <text>   two locations, then one print
//   thread <zone> <sev> <text>   msg on another thread, waited for at most 10 s
//   instance                     whether the module has a logger
//   load                         loads deblog_test_module.dll (its own copy registers zone 10)
//   modmsg <zone> <sev> <text>   msg through the module's copy
//   same                         whether the module's logger is this program's
//   unload                       frees the module again
//   fds                          how many files the process has open
// Each result goes to the debug output as "deblog-client: <command> -> <result>".
#include <dirent.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "DebLog.h"

namespace {

const wchar_t kSource[] = L"client_main.cpp";

std::wstring Widen(const char* text) {
    std::wstring out;
    for (const char* p = text; *p; ++p) out += static_cast<wchar_t>(static_cast<unsigned char>(*p));
    return out == L"<empty>" ? std::wstring() : out;
}

void Report(const wchar_t* command, long result) {
    NKDbgPrintfW(L"deblog-client: %s -> %d\n", command, result);
}

#if !defined(DEBLOG_VARIANT_IMAGE)
BOOL TestedMessage(int zone, int severity, const wchar_t* text) {
    if (!DebLogIsZoneEnabled(zone, severity)) return FALSE;
    DebLogSetLocation(zone, severity, 0, NULL, 0);
    return DebLogPrint(L"%s", text);
}

struct ThreadMessage {
    int zone;
    int severity;
    std::wstring text;
};

DWORD WINAPI MessageThread(LPVOID parameter) {
    auto* message = static_cast<ThreadMessage*>(parameter);
    return TestedMessage(message->zone, message->severity, message->text.c_str());
}
#endif

using ModulePrint = BOOL (*)(int zone, unsigned severity, const wchar_t* text);
using ModuleInstance = void* (*)();
HMODULE g_module;

// NULL when the module is not loaded or lacks the function.
template <class Function>
Function ModuleFunction(const wchar_t* name) {
    if (!g_module) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(g_module, name)));
}

long OpenFiles() {
    DIR* folder = opendir("/proc/self/fd");
    if (!folder) return -1;
    long count = 0;
    while (readdir(folder)) ++count;
    closedir(folder);
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::wstring> args;
    for (int i = 1; i < argc; ++i) args.push_back(Widen(argv[i]));
    auto arg = [&](size_t i) -> const std::wstring& {
        static const std::wstring none;
        return i < args.size() ? args[i] : none;
    };
    auto number = [&](size_t i) { return static_cast<int>(wcstol(arg(i).c_str(), NULL, 0)); };

    for (size_t i = 0; i < args.size();) {
        const std::wstring& command = args[i];
        if (command == L"instance") {
            Report(L"instance", DebLogGetInstance() != NULL);
            i += 1;
#if !defined(DEBLOG_VARIANT_ZUZU)
        } else if (command == L"reg") {
            Report(L"reg", DebLogRegisterZone(number(i + 1), arg(i + 2).c_str(), kSource, 42));
            i += 3;
        } else if (command == L"regnull") {
            Report(L"regnull", DebLogRegisterZone(number(i + 1), NULL, kSource, 42));
            i += 2;
#endif
#if !defined(DEBLOG_VARIANT_IMAGE)
        } else if (command == L"enabled") {
            Report(L"enabled", DebLogIsZoneEnabled(number(i + 1), number(i + 2)));
            i += 3;
        } else if (command == L"msg") {
            Report(L"msg", TestedMessage(number(i + 1), number(i + 2), arg(i + 3).c_str()));
            i += 4;
        } else if (command == L"at") {
            int zone = number(i + 1), severity = number(i + 2);
            BOOL shown = DebLogIsZoneEnabled(zone, severity);
            if (shown) {
                DebLogSetLocation(zone, severity, 0, kSource, 42);
                DebLogPrint(L"%s", arg(i + 3).c_str());
            }
            Report(L"at", shown);
            i += 4;
        } else if (command == L"err") {
            int zone = number(i + 1), severity = number(i + 2);
            DebLogSetLocation(zone, severity, static_cast<DWORD>(number(i + 3)), kSource, 7);
            Report(L"err", DebLogPrint(L"ignored-format %d", 5));
            i += 4;
        } else if (command == L"trace") {
            DebLogSetLocation(number(i + 1), 0, 0, NULL, 0);
            Report(L"trace", DebLogPrint(L"%s", arg(i + 2).c_str()));
            i += 3;
        } else if (command == L"long") {
            std::wstring text(static_cast<size_t>(number(i + 3)), L'x');
            Report(L"long", TestedMessage(number(i + 1), number(i + 2), text.c_str()));
            i += 4;
        } else if (command == L"raw") {
            Report(L"raw", DebLogPrint(L"%s", arg(i + 1).c_str()));
            i += 2;
        } else if (command == L"dupset") {
            int zone = number(i + 1), severity = number(i + 2);
            DebLogSetLocation(zone, severity, 0, NULL, 0);
            DebLogSetLocation(zone, severity, 0, NULL, 0);
            Report(L"dupset", DebLogPrint(L"%s", arg(i + 3).c_str()));
            i += 4;
        } else if (command == L"thread") {
            ThreadMessage message{number(i + 1), number(i + 2), arg(i + 3)};
            HANDLE thread = CreateThread(NULL, 0, MessageThread, &message, 0, NULL);
            DWORD wait = thread ? WaitForSingleObject(thread, 10000) : WAIT_FAILED;
            Report(L"thread", wait == WAIT_OBJECT_0);
            if (wait != WAIT_OBJECT_0) _Exit(3);  // the thread still uses the message
            CloseHandle(thread);
            i += 4;
#endif
        } else if (command == L"load") {
            g_module = LoadLibraryW(L"deblog_test_module.dll");
            Report(L"load", g_module != NULL);
            i += 1;
        } else if (command == L"modmsg") {
            auto print = ModuleFunction<ModulePrint>(L"DebLogTestModule_Print");
            Report(L"modmsg", print ? print(number(i + 1), number(i + 2), arg(i + 3).c_str()) : -1);
            i += 4;
        } else if (command == L"unload") {
            Report(L"unload", g_module && FreeLibrary(g_module));
            g_module = NULL;
            i += 1;
        } else if (command == L"fds") {
            Report(L"fds", OpenFiles());
            i += 1;
        } else if (command == L"same") {
            auto instance = ModuleFunction<ModuleInstance>(L"DebLogTestModule_Instance");
            Report(L"same", instance ? instance() == static_cast<void*>(DebLogGetInstance()) : -1);
            i += 1;
        } else {
            NKDbgPrintfW(L"deblog-client: unknown command %s\n", command.c_str());
            return 2;
        }
    }
    return 0;
}
