// Reading and following the debug log. Following watches the log's folder with inotify, so a log
// that does not exist yet or is made anew is followed as well.
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

#include "handset/host/debuglog.h"

namespace hs::debuglog {

namespace {
constexpr uint32_t kWatched = IN_MODIFY | IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM;
}

// A bare file name has no parent path, so "." is watched. If the watch cannot be set up, notify_
// stays -1 and WaitForChange returns false at once, while ReadNew still works.
Reader::Reader(Follow follow, std::string path) : path_(std::move(path)) {
    std::filesystem::path p(path_);
    fileName_ = p.filename().string();
    if (follow == Follow::Yes) {
        std::string dir = p.has_parent_path() ? p.parent_path().string() : ".";
        notify_ = ::inotify_init1(IN_CLOEXEC);
        if (notify_ >= 0 && ::inotify_add_watch(notify_, dir.c_str(), kWatched) < 0) {
            ::close(notify_);
            notify_ = -1;
        }
    }
}

Reader::~Reader() {
    if (notify_ >= 0) ::close(notify_);
}

// Opens the path anew on each call, so a replaced log is noticed; offset_ and partial_ carry the
// position and the unfinished record between calls. Text is appended to out, never cleared there.
bool Reader::ReadNew(std::string* out) {
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) return false;
        offset_ = 0;
        partial_.clear();
        return true;
    }
    struct stat st {};
    ::fstat(fd, &st);
    // Another inode means a new file, and a size below the offset means a truncated one: with 13
    // bytes read and 4 now there, reading restarts at 0.
    if (static_cast<unsigned long long>(st.st_ino) != inode_ || st.st_size < offset_) {
        inode_ = static_cast<unsigned long long>(st.st_ino);
        offset_ = 0;
        partial_.clear();
    }
    char buffer[64 * 1024];
    bool ok = true;
    for (;;) {
        ssize_t n = ::pread(fd, buffer, sizeof buffer, offset_);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        partial_.append(buffer, static_cast<size_t>(n));
        offset_ += n;
    }
    ::close(fd);
    // A record still being appended is held back until its line end arrives.
    size_t end = partial_.rfind('\n');
    // With "first\nsec" the last line end is at 5, so six bytes go out and "sec" waits.
    if (end != std::string::npos) {
        out->append(partial_, 0, end + 1);
        partial_.erase(0, end + 1);
    }
    return ok;
}

bool Reader::WaitForChange(int timeoutMs) {
    if (notify_ < 0) return false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        int wait = -1;
        if (timeoutMs >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // Recomputed on each pass, so interrupts and other files' events do not stretch the
            // timeout. It stops at 0 because poll takes a negative value as no limit.
            wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        pollfd p{notify_, POLLIN, 0};
        int ready = ::poll(&p, 1, wait);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        ssize_t n = ::read(notify_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // Other files of the root (the registry's) change too; only the log's events count.
        for (char* at = buffer; at < buffer + n;) {
            auto* event = reinterpret_cast<inotify_event*>(at);
            // An overflow lost events, perhaps the log's own, so it counts as a change; IN_IGNORED
            // means the watch itself is gone.
            if (event->mask & (IN_Q_OVERFLOW | IN_IGNORED)) return (event->mask & IN_Q_OVERFLOW) != 0;
            if (event->len > 0 && fileName_ == event->name) return true;
            at += sizeof(inotify_event) + event->len;
        }
    }
}

}  // namespace hs::debuglog
