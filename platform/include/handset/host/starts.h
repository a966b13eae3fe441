// Every program a process of the handset started, in order: <root>/run/starts.log, one line per
// start, "PROGRAM<TAB>COMMAND LINE<TAB>STARTED BY<TAB>PID" (`handset starts`).
#pragma once

#include <string>
#include <vector>

namespace hs::kernel {

struct StartRecord {
    std::string program;  // as the caller named it
    std::string commandLine;
    std::string startedBy;  // the starting process's program
    unsigned long pid = 0;  // the started process
};

void RecordStart(const std::wstring& program, const std::wstring& commandLine, unsigned long pid);
std::string StartsLogPath();
std::vector<StartRecord> ReadStarts();

}  // namespace hs::kernel
