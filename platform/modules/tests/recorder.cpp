/*
 * Keeps events as lines in one string per process under a lock and, if HS_MODTEST_EVENTS is set,
 * appends each to that file at once, so that another process can read them after this one has
 * ended.
 */
#include "recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {
std::mutex g_lock;
std::string* g_events = new std::string;  // still there while modules detach at exit
}  // namespace

extern "C" {

void RecordEvent(const char* text) {
    std::lock_guard<std::mutex> guard(g_lock);
    *g_events += text;
    *g_events += '\n';
    if (const char* file = std::getenv("HS_MODTEST_EVENTS")) {
        int fd = ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // Text and newline go out in a single write, so that an appended line stays whole.
            std::string line = std::string(text) + "\n";
            ssize_t written = ::write(fd, line.data(), line.size());
            (void)written;
            ::close(fd);
        }
    }
}

const char* RecordedEvents() {
    std::lock_guard<std::mutex> guard(g_lock);
    // The pointer holds until the next RecordEvent or ClearRecordedEvents.
    return g_events->c_str();
}

void ClearRecordedEvents() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_events->clear();
}

int RecorderPing() {
    return 7;
}

}  // extern "C"
