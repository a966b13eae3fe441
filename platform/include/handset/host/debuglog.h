// The handset's debug log, <root>/debug.log: what every process of the handset writes to the
// debug output, one UTF-8 record per line:
//
//   2024-07-01T12:00:00.123 4711 Pelara2D.exe: the text
//
// the handset's local time, the process id, the program's CE file name, then the text. Each "\n",
// "\r\n" or "\r" in what a thread writes ends a line; empty lines are dropped. A thread's text
// without a line end waits for the rest of its line (so a line written in pieces stays one record)
// and is written as it stands when the thread ends or the pending text grows past 16K characters.
// Every record is one O_APPEND write, so lines of different processes never mix. With
// HANDSET_DEBUG_STDERR=1 the records also go to stderr. The log keeps to kMaxLogBytes: the
// record that takes it past renames it to debug.log.1, the one older file kept.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace hs::debuglog {

constexpr size_t kMaxLogBytes = size_t(4) << 20;

std::string Path();
// The text joins this thread's pending line (the body of OutputDebugStringW).
void Write(std::wstring_view text);
// Writes this thread's pending text as a record now, if it has any.
void FlushThread();
// The program name this process's records carry.
const std::string& ProcessName();

struct Record {
    std::string time;  // YYYY-MM-DDTHH:MM:SS.mmm
    long pid = 0;
    std::string process;
    std::string text;
};
// Splits one line of the log (without its "\n").
bool ParseRecord(std::string_view line, Record* record);

enum class Follow { No, Yes };

// Reads the log from its start; with Follow::Yes it can wait for more (inotify, no polling).
class Reader {
public:
    explicit Reader(Follow follow, std::string path = Path());
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Appends the complete lines written since the last call. A log that got shorter (made anew)
    // is read again from its start. False when the log cannot be read (a missing log is empty).
    bool ReadNew(std::string* out);
    // Blocks until the log may have grown; false on an error or when timeoutMs (-1: none) ran out.
    bool WaitForChange(int timeoutMs = -1);

private:
    std::string path_;
    std::string fileName_;
    std::string partial_;
    long long offset_ = 0;
    unsigned long long inode_ = 0;
    int notify_ = -1;
};

}  // namespace hs::debuglog
