// handset log [-f]: prints the debug log, and with -f follows it until interrupted.
#include <unistd.h>

#include <cstdio>

#include "handset/host/debuglog.h"
#include "verbs.h"

namespace handset_tool {

namespace {
// On a terminal, programs' control characters would move the cursor or retitle the window:
// C0 characters other than the tab (and the records' line ends) are shown as \xNN.
void Print(const std::string& text) {
    static const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    if (!terminal) {
        std::fwrite(text.data(), 1, text.size(), stdout);
    } else {
        std::string shown;
        for (unsigned char c : text) {
            if (c < 0x20 && c != '\t' && c != '\n') {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\x%02X", c);
                shown += escape;
            } else {
                shown += char(c);
            }
        }
        std::fwrite(shown.data(), 1, shown.size(), stdout);
    }
    std::fflush(stdout);
}
}  // namespace

int RunLog(const Args& args) {
    using hs::debuglog::Follow;
    Follow follow = Follow::No;
    for (const std::string& arg : args) {
        if (arg != "-f" && arg != "--follow") return UsageError("log", "unexpected argument \"" + arg + "\"");
        follow = Follow::Yes;
    }
    // The watch is in place before the first read, so no line falls between the two.
    hs::debuglog::Reader reader(follow);
    std::string text;
    if (!reader.ReadNew(&text)) return Failure("log", "cannot read " + hs::debuglog::Path());
    Print(text);
    while (follow == Follow::Yes) {
        if (!reader.WaitForChange()) return Failure("log", "cannot follow " + hs::debuglog::Path());
        text.clear();
        if (!reader.ReadNew(&text)) return Failure("log", "cannot read " + hs::debuglog::Path());
        Print(text);
    }
    return 0;
}

}  // namespace handset_tool
