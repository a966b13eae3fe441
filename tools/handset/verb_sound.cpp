// handset sound plays | files:
//   plays  every sound a program of the handset played to its end or was stopped, from
//          <root>/run/sound-plays.log, as "FILE PROCESS LEVEL START END FRAMES PEAK";
//   files  the first ring line's sound files as the sound API lists them, "PATH<TAB>NAME".
#include <windows.h>

#include <cstdio>
#include <fstream>

#include "handset/host/sound.h"
#include "handset/host/text.h"
#include "handset/snd.h"
#include "verbs.h"

namespace handset_tool {

namespace {

int Plays() {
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

int Files() {
    SNDFILEINFO* list = nullptr;
    int count = 0;
    if (FAILED(SndGetSoundFileList(SND_EVENT_RINGTONELINE1, SND_LOCATION_ALL, &list, &count)))
        return Failure("sound", "the sound files cannot be listed");
    for (int i = 0; i < count; ++i)
        std::printf("%s\t%s\n", hs::ToUtf8(list[i].szPathName).c_str(),
                    hs::ToUtf8(list[i].szDisplayName).c_str());
    LocalFree(list);
    return 0;
}

}  // namespace

int RunSound(const Args& args) {
    if (args.size() == 1 && args[0] == "plays") return Plays();
    if (args.size() == 1 && args[0] == "files") return Files();
    return UsageError("sound", "expected sound plays or sound files");
}

}  // namespace handset_tool
