// handset init [--size WxH]: a new handset from the default image.
#include <cstdio>
#include <cstdlib>

#include "handset/host/registry.h"
#include "handset/host/root.h"
#include "verbs.h"

namespace handset_tool {

int RunInit(const Args& args) {
    hs::HandsetSize size;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string text;
        if (args[i] == "--size" && i + 1 < args.size()) {
            text = args[++i];
        } else if (args[i].rfind("--size=", 0) == 0) {
            text = args[i].substr(7);
        } else {
            return UsageError("init", "unexpected argument \"" + args[i] + "\"");
        }
        if (!hs::ParseHandsetSize(text, &size))
            return UsageError("init", "unsupported screen size \"" + text + "\"");
    }
    // Nothing may ask for the root before this: the first RootDir() would make a default handset.
    const std::string root = std::getenv("HANDSET_ROOT");
    std::string error;
    if (!hs::CreateHandset(root, size, &error)) return Failure("init", error);
    // The defaults are in the WAL until now: a lost or damaged WAL must not take them.
    if (!hs::registry::CheckpointRegistry(&error)) return Failure("init", error);
    std::printf("made a handset at %s (%dx%d)\n", root.c_str(), size.width, size.height);
    return 0;
}

}  // namespace handset_tool
