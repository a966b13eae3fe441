// The log every stand-in writes: one line per event to <root>/standins/<name>.log (UTF-8), each in
// one write so that lines of two instances never interleave, and as "StandIn <name>: <line>" to the
// debug log; then the named event "StandIn.<name>.Recorded" is set, so that a test waits on it.
#pragma once

#include <windows.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "handset/host/root.h"
#include "handset/host/text.h"

namespace standin {

inline void Record(const std::string& name, const std::string& line) {
    std::string dir = hs::RootPath("standins");
    mkdir(dir.c_str(), 0755);
    int fd = open((dir + "/" + name + ".log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        std::string text = line + "\n";
        ssize_t written = write(fd, text.data(), text.size());
        (void)written;
        close(fd);
    }
    OutputDebugStringW(hs::FromUtf8("StandIn " + name + ": " + line + "\n").c_str());
    std::wstring event = L"StandIn." + hs::FromUtf8(name) + L".Recorded";
    HANDLE recorded = CreateEventW(nullptr, FALSE, FALSE, event.c_str());
    if (recorded != nullptr) {
        SetEvent(recorded);
        CloseHandle(recorded);
    }
}

}  // namespace standin
