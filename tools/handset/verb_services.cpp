// handset services | service start|stop NAME | event set NAME: the device host's drivers and
// services, and the handset's named events.
#include <cstdio>
#include <sstream>

#include "handset/host/devices.h"
#include "handset/host/text.h"
#include "verbs.h"
#include "windows.h"

namespace handset_tool {

namespace {
// Both service verbs pass their Win32 error codes through here. A code without a case keeps its
// number in the text, so it can still be looked up.
std::string HostError(DWORD error) {
    switch (error) {
        case ERROR_SERVICE_NOT_ACTIVE:
            return "the device host is not running (handset boot starts it)";
        case ERROR_FILE_NOT_FOUND:
            return "no such driver or service";
        case ERROR_SERVICE_DOES_NOT_EXIST:
            return "no such service";
        default:
            return "the device host answered error " + std::to_string(error);
    }
}
}  // namespace

int RunServices(const Args& args) {
    if (!args.empty()) return UsageError("services", "expected no arguments");
    std::string text;
    // ListDevices hands back the whole list as one text, a line for each entry with tab-separated
    // fields, which the loops below take apart.
    if (DWORD error = hs::devices::ListDevices(&text); error != ERROR_SUCCESS)
        return Failure("services", HostError(error));
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
        // f[4] is read below, so a line with fewer than five fields is passed over without an
        // error.
        if (f.size() < 5) continue;
        // A built-in device is named by its device name; the others by their registry key.
        std::string name = f[0];
        // With a key such as Drivers\Abc the name is Abc. Without a backslash rfind gives npos,
        // and npos + 1 wraps to 0, so the whole key is the name.
        if (f[1] != "built-in") name = f[2].substr(f[2].rfind('\\') + 1);
        std::printf("%s\t%s\tservices.exe\t%s\n", name.c_str(), f[0].c_str(), f[4].c_str());
    }
    return 0;
}

int RunService(const Args& args) {
    // The count is tested first, so args[0] and args[1] exist wherever they are read.
    if (args.size() != 2 || (args[0] != "start" && args[0] != "stop"))
        return UsageError("service", "expected start|stop NAME");
    const std::wstring name = hs::FromUtf8(args[1]);
    const DWORD error =
        args[0] == "start" ? hs::devices::StartDeviceByName(name) : hs::devices::StopDeviceByName(name);
    return error == ERROR_SUCCESS ? 0 : Failure("service", args[1] + ": " + HostError(error));
}

int RunEvent(const Args& args) {
    if (args.size() != 2 || args[0] != "set") return UsageError("event", "expected set NAME");
    // OpenEventW finds only an event that exists already. A mistyped name therefore fails here
    // instead of creating a new event.
    HANDLE event = OpenEventW(EVENT_ALL_ACCESS, FALSE, hs::FromUtf8(args[1]).c_str());
    if (event == nullptr) return Failure("event", "no event \"" + args[1] + "\" exists on the handset");
    // The result is kept so that the handle is closed whether or not the event was set.
    const BOOL set = SetEvent(event);
    CloseHandle(event);
    return set ? 0 : Failure("event", "the event cannot be set");
}

}  // namespace handset_tool
