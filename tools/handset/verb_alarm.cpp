// handset alarm N HH:MM on|off: alarm N (0 to 2) of the phone's clock, every day at HH:MM. The clock
// keeps its alarms as the binary values "AlarmFlags", "AlarmDays" and "AlarmTime" (minutes after
// midnight) under HKLM\SOFTWARE\Microsoft\Clock\N.
#include <cstdio>
#include <cstring>
#include <string>

#include "handset/host/registry.h"
#include "handset/registry.h"
#include "verbs.h"

namespace handset_tool {

namespace {
constexpr DWORD kEveryDay = 0x7F;

std::string Bytes(DWORD value) {
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}
}  // namespace

int RunAlarm(const Args& args) {
    int n = 0, hour = 0, minute = 0;
    char tail = 0;
    if (args.size() != 3 || !ParseInteger(args[0], 0, 2, &n))
        return UsageError("alarm", "expected N HH:MM on|off with N from 0 to 2");
    if (args[1].size() != 5 || std::sscanf(args[1].c_str(), "%2d:%2d%c", &hour, &minute, &tail) != 2 ||
        hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return UsageError("alarm", "the time is HH:MM, 00:00 to 23:59");
    if (args[2] != "on" && args[2] != "off")
        return UsageError("alarm", "expected on or off, not \"" + args[2] + "\"");
    std::wstring key = L"SOFTWARE\\Microsoft\\Clock\\" + std::to_wstring(n);
    // The flags go last: a watcher that sees them finds the days and the time of the same alarm.
    const struct {
        const wchar_t* name;
        DWORD value;
    } values[] = {{L"AlarmDays", kEveryDay},
                  {L"AlarmTime", DWORD(hour * 60 + minute)},
                  {L"AlarmFlags", args[2] == "on" ? 1u : 0u}};
    for (const auto& v : values) {
        LONG rc = hs::registry::SetStoredValue(HKEY_LOCAL_MACHINE, key, v.name, REG_BINARY, Bytes(v.value));
        if (rc != ERROR_SUCCESS)
            return Failure("alarm", "cannot write the clock's alarm (error " + std::to_string(rc) + ")");
    }
    return 0;
}

}  // namespace handset_tool
