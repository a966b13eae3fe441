// The record of program starts (see host/starts.h).
#include "handset/host/starts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "handset/host/debuglog.h"
#include "handset/host/root.h"
#include "handset/host/text.h"

namespace hs::kernel {
namespace {

// Tabs and line ends are what separate columns and records in the log, so each one inside the text
// becomes a space. The change is one way: a command line "a", tab, "b" reads back as "a b".
std::string Field(const std::wstring& text) {
    std::string field = ToUtf8(text);
    for (char& c : field)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return field;
}

}  // namespace

std::string StartsLogPath() {
    return RootPath("run/starts.log");
}

void RecordStart(const std::wstring& program, const std::wstring& commandLine, unsigned long pid) {
    // The result is ignored because the directory usually exists already; if it can't be made, the
    // open below fails and the start simply goes unrecorded.
    mkdir(RootPath("run").c_str(), 0755);
    const std::string line = Field(program) + "\t" + Field(commandLine) + "\t" + debuglog::ProcessName() +
                             "\t" + std::to_string(pid) + "\n";
    int fd = open(StartsLogPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    ssize_t written = write(fd, line.data(), line.size());  // one write: starts of two processes never mix
    (void)written;
    close(fd);
}

std::vector<StartRecord> ReadStarts() {
    std::vector<StartRecord> starts;
    std::ifstream in(StartsLogPath());
    for (std::string line; std::getline(in, line);) {
        // A missing tab carries npos forward through the later searches, so a line with fewer than
        // three tabs is skipped whole.
        const size_t first = line.find('\t');
        const size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
        const size_t third = second == std::string::npos ? second : line.find('\t', second + 1);
        if (third == std::string::npos) continue;
        // The leading "0" makes an empty pid column parse as 0 instead of throwing; "0123" is
        // still decimal 123.
        starts.push_back({line.substr(0, first), line.substr(first + 1, second - first - 1),
                          line.substr(second + 1, third - second - 1),
                          std::stoul("0" + line.substr(third + 1))});
    }
    return starts;
}

}  // namespace hs::kernel
