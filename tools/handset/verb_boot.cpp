// handset boot: for now makes sure the handset exists, shows what it is and what is built, and
// prints its debug log. Starting the device host and the Today screen comes with them.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "handset/debug.h"
#include "handset/host/debuglog.h"
#include "handset/host/root.h"
#include "handset/host/text.h"
#include "verbs.h"

namespace handset_tool {

namespace {
// The CE names of the programs and modules in the build's program table.
std::string BuiltPrograms() {
    std::ifstream in(hs::BinDir() + "/handset-programs.tsv");
    std::string line, names;
    while (std::getline(in, line)) {
        size_t tab = line.find('\t');
        if (tab == 0 || tab == std::string::npos) continue;
        names += (names.empty() ? "" : ", ") + line.substr(0, tab);
    }
    return names.empty() ? "none yet" : names;
}
}  // namespace

int RunBoot(const Args& args) {
    if (!args.empty()) return UsageError("boot", "unexpected argument \"" + args[0] + "\"");
    const std::string& root = hs::RootDir();  // makes the handset when the root holds none
    if (!std::filesystem::exists(hs::RootPath("handset.ini"))) {
        return Failure("boot", "there is no handset at " + root + " and none could be made");
    }
    hs::HandsetSize size = hs::ScreenSize();
    std::string screen = std::to_string(size.width) + "x" + std::to_string(size.height);
    std::printf("handset: %s\n", root.c_str());
    std::printf("screen: %s\n", screen.c_str());
    std::printf("registry: %s\n", hs::RootPath("registry.db").c_str());
    std::printf("file system: %s\n", hs::RootPath("fs").c_str());
    std::printf("programs: %s\n", BuiltPrograms().c_str());
    std::printf("not built yet: device host, Today screen, shell\n");
    OutputDebugStringW(hs::FromUtf8("handset boot: " + root + " " + screen + "\n").c_str());

    std::printf("debug log: %s\n", hs::debuglog::Path().c_str());
    hs::debuglog::Reader reader(hs::debuglog::Follow::No);
    std::string text;
    if (!reader.ReadNew(&text)) return Failure("boot", "cannot read " + hs::debuglog::Path());
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

}  // namespace handset_tool
