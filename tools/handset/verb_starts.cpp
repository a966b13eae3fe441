// handset starts: every program a process of the handset started, from <root>/run/starts.log.
#include <cstdio>

#include "handset/host/starts.h"
#include "verbs.h"

namespace handset_tool {

int RunStarts(const Args& args) {
    if (!args.empty()) return UsageError("starts", "expected no arguments");
    for (const hs::kernel::StartRecord& start : hs::kernel::ReadStarts())
        std::printf("%s\t%s\t%s\t%lu\n", start.program.c_str(), start.commandLine.c_str(),
                    start.startedBy.c_str(), start.pid);
    return 0;
}

}  // namespace handset_tool
