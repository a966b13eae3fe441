// handset power suspend|resume: a power transition to every program that asked for them.
#include <cstdio>

#include "handset/host/power.h"
#include "handset/power.h"
#include "verbs.h"

namespace handset_tool {

int RunPower(const Args& args) {
    if (args.size() != 1 || (args[0] != "suspend" && args[0] != "resume"))
        return UsageError("power", "expected suspend or resume");
    bool suspend = args[0] == "suspend";
    int sent = hs::power::BroadcastTransition(suspend ? POWER_STATE_SUSPEND : POWER_STATE_ON,
                                              suspend ? L"suspend" : L"on");
    std::printf("%s sent to %d program%s\n", args[0].c_str(), sent, sent == 1 ? "" : "s");
    return 0;
}

}  // namespace handset_tool
