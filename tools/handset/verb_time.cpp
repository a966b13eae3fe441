// handset time get | time set YYYY-MM-DDTHH:MM:SS: the handset's local clock.
#include <cstdio>

#include "handset/clock.h"
#include "handset/host/clock.h"
#include "verbs.h"

namespace handset_tool {

int RunTime(const Args& args) {
    if (args.empty()) return UsageError("time", "missing get or set");
    if (args[0] == "get") {
        if (args.size() != 1) return UsageError("time", "unexpected argument \"" + args[1] + "\"");
        SYSTEMTIME now;
        GetLocalTime(&now);
        std::printf("%s\n", hs::clock::FormatIsoTime(now).c_str());
        return 0;
    }
    if (args[0] == "set") {
        if (args.size() != 2) return UsageError("time", "time set takes one time");
        SYSTEMTIME time;
        if (!hs::clock::ParseIsoTime(args[1], &time)) {
            return UsageError(
                "time", "invalid time \"" + args[1] + "\" (expected YYYY-MM-DDTHH:MM:SS, from 1601 to 9999)");
        }
        if (!SetLocalTime(&time)) {
            return Failure("time", "cannot set the clock (error " + std::to_string(GetLastError()) + ")");
        }
        return 0;
    }
    return UsageError("time", "unknown action \"" + args[0] + "\"");
}

}  // namespace handset_tool
