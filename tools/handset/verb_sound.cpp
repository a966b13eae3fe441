// handset sound plays: every sound a program of the handset played to its end or was stopped, from
// <root>/run/sound-plays.log, as "FILE PROCESS LEVEL START END FRAMES PEAK".
#include <cstdio>
#include <fstream>

#include "handset/host/sound.h"
#include "verbs.h"

namespace handset_tool {

int RunSound(const Args& args) {
    if (args.size() != 1 || args[0] != "plays") return UsageError("sound", "expected sound plays");
    std::ifstream in(hs::sound::PlaysLogPath());
    for (std::string line; std::getline(in, line);) {
        hs::sound::PlayRecord r;
        if (!hs::sound::ParsePlayRecord(line, &r)) continue;
        std::printf("%s %s %d %lld %lld %lld %.4f\n", r.file.c_str(), r.process.c_str(), r.level,
                    static_cast<long long>(r.startMs), static_cast<long long>(r.endMs),
                    static_cast<long long>(r.frames), r.peak);
    }
    return 0;
}

}  // namespace handset_tool
