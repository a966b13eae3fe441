// handset sim [pin|ready|fail on|off]: the SIM card. Without arguments prints its state:
//   pin on|off       its PIN lock facility
//   ready on|off     bit 8 of "Radio Ready State": the radio reports it unlocked
//   fail on|off      whether its deletions fail
//   slot N FROM TEXT a message kept in slot N
#include <cstdio>

#include "handset/host/sim.h"
#include "handset/host/text.h"
#include "verbs.h"

namespace handset_tool {

namespace {
int PrintSim() {
    hs::sim::SimState state;
    std::string error;
    if (!hs::sim::ReadSimState(&state, &error)) return Failure("sim", error);
    auto onOff = [](bool on) { return on ? "on" : "off"; };
    std::printf("pin %s\nready %s\nfail %s\n", onOff(state.pinLock), onOff(state.ready),
                onOff(state.failDeletes));
    for (const hs::sim::SimSlot& slot : state.slots)
        std::printf("slot %d %s \"%s\"\n", slot.slot, hs::ToUtf8(slot.address).c_str(),
                    hs::ToUtf8(slot.text).c_str());
    return 0;
}
}  // namespace

int RunSim(const Args& args) {
    if (args.empty()) return PrintSim();
    if (args.size() != 2 || (args[1] != "on" && args[1] != "off"))
        return UsageError("sim", "expected pin|ready|fail on|off");
    const bool on = args[1] == "on";
    std::string error;
    bool done;
    if (args[0] == "pin") {
        done = hs::sim::SetPinLock(on, &error);
    } else if (args[0] == "ready") {
        done = hs::sim::SetRadioReady(on, &error);
    } else if (args[0] == "fail") {
        done = hs::sim::SetFailDeletes(on, &error);
    } else {
        return UsageError("sim", "unknown setting \"" + args[0] + "\"");
    }
    return done ? 0 : Failure("sim", error);
}

}  // namespace handset_tool
