// Writing the handset's debug log: per-thread line assembly and one append per record.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "handset/clock.h"
#include "handset/host/debuglog.h"
#include "handset/host/root.h"
#include "handset/host/text.h"

// The modules' GetModuleFileNameW gives the program's CE file name; until the modules land in
// this library (or in a build without them) the host file name stands in.
extern "C" DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) __attribute__((weak));

namespace hs::debuglog {

namespace {
constexpr size_t kMaxPending = 16 * 1024;

// Every process appends to the same file; the one whose record takes it past kMaxLogBytes
// renames it to debug.log.1 (replacing the older one), and each process reopens the log when
// the name no longer leads to the file it writes.
class Sink {
public:
    Sink() : path_(Path()) {
        Open();
        const char* mirror = std::getenv("HANDSET_DEBUG_STDERR");
        mirror_ = mirror && std::strcmp(mirror, "1") == 0;
    }

    void Append(const std::string& record) const {
        {
            std::lock_guard<std::mutex> guard(lock_);
            struct stat named {
            }, mine{};
            if (fd_ < 0 || ::stat(path_.c_str(), &named) != 0 || ::fstat(fd_, &mine) != 0 ||
                named.st_ino != mine.st_ino || named.st_dev != mine.st_dev) {
                Reopen();
            }
            if (fd_ >= 0) {
                WriteAll(fd_, record);
                if (::fstat(fd_, &mine) == 0 && mine.st_size >= off_t(kMaxLogBytes)) Rotate();
            }
        }
        if (mirror_) WriteAll(STDERR_FILENO, record);
    }

private:
    void Open() const { fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644); }
    void Reopen() const {
        if (fd_ >= 0) ::close(fd_);
        Open();
    }
    // Under a lock on the file, so that of two writers past the size only one renames it.
    void Rotate() const {
        if (::flock(fd_, LOCK_EX) != 0) return;
        struct stat named {
        }, mine{};
        if (::stat(path_.c_str(), &named) == 0 && ::fstat(fd_, &mine) == 0 && named.st_ino == mine.st_ino &&
            named.st_dev == mine.st_dev) {
            ::rename(path_.c_str(), (path_ + ".1").c_str());
        }
        ::flock(fd_, LOCK_UN);
        Reopen();
    }

    // One write keeps the record whole against other processes; only an interrupted or short
    // write (a full disk) is retried for the rest.
    static void WriteAll(int fd, const std::string& data) {
        size_t done = 0;
        while (done < data.size()) {
            ssize_t n = ::write(fd, data.data() + done, data.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }

    std::string path_;
    mutable std::mutex lock_;
    mutable int fd_ = -1;
    bool mirror_ = false;
};

const Sink& TheSink() {
    static const Sink* sink = new Sink;  // kept for threads that still write during exit
    return *sink;
}

std::string HostProgramName() {
    std::error_code ec;
    std::string name = std::filesystem::read_symlink("/proc/self/exe", ec).filename().string();
    return name.empty() ? "?" : name;
}

std::string CeProgramName() {
    if (GetModuleFileNameW) {
        WCHAR path[MAX_PATH + 1] = {};
        DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
        if (n > 0 && n < MAX_PATH) {
            std::wstring_view full(path, n);
            size_t slash = full.find_last_of(L"\\/");
            std::wstring_view base = slash == std::wstring_view::npos ? full : full.substr(slash + 1);
            if (!base.empty()) return ToUtf8(base);
        }
    }
    return HostProgramName();
}

void EmitRecord(std::wstring_view text) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    char head[80];
    std::snprintf(head, sizeof head, "%04u-%02u-%02uT%02u:%02u:%02u.%03u %ld ", t.wYear, t.wMonth, t.wDay,
                  t.wHour, t.wMinute, t.wSecond, t.wMilliseconds, static_cast<long>(::getpid()));
    std::string record = head;
    record += ProcessName();
    record += ": ";
    record += ToUtf8(text);
    record += '\n';
    TheSink().Append(record);
}

void EmitLine(std::wstring_view line) {
    if (!line.empty()) EmitRecord(line);
}

// A thread's text that waits for its line end; written as it stands when the thread ends.
struct PendingLine {
    std::wstring text;
    ~PendingLine() {
        if (!text.empty()) EmitLine(text);
    }
};
thread_local PendingLine t_pending;
}  // namespace

std::string Path() {
    return RootPath("debug.log");
}

void Write(std::wstring_view text) {
    std::wstring& pending = t_pending.text;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'\n' && text[i] != L'\r') continue;
        pending.append(text.substr(start, i - start));
        std::wstring line;
        line.swap(pending);  // emitting may write again on this thread
        EmitLine(line);
        start = i + 1;
    }
    pending.append(text.substr(start));
    if (pending.size() > kMaxPending) FlushThread();
}

void FlushThread() {
    std::wstring line;
    line.swap(t_pending.text);
    EmitLine(line);
}

const std::string& ProcessName() {
    static std::atomic<const std::string*> cached{nullptr};
    if (const std::string* name = cached.load(std::memory_order_acquire)) return *name;
    // GetModuleFileNameW may write to the debug output itself; such a line gets the host name.
    thread_local bool asking = false;
    if (asking) {
        static const std::string* host = new std::string(HostProgramName());
        return *host;
    }
    asking = true;
    auto* fresh = new std::string(CeProgramName());
    asking = false;
    const std::string* expected = nullptr;
    if (!cached.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) {
        delete fresh;
        return *expected;
    }
    return *fresh;
}

bool ParseRecord(std::string_view line, Record* record) {
    size_t timeEnd = line.find(' ');
    if (timeEnd != 23) return false;
    size_t pidEnd = line.find(' ', timeEnd + 1);
    if (pidEnd == std::string_view::npos || pidEnd == timeEnd + 1) return false;
    long pid = 0;
    for (size_t i = timeEnd + 1; i < pidEnd; ++i) {
        if (line[i] < '0' || line[i] > '9') return false;
        pid = pid * 10 + (line[i] - '0');
    }
    size_t nameEnd = line.find(": ", pidEnd + 1);
    if (nameEnd == std::string_view::npos) return false;
    record->time = std::string(line.substr(0, timeEnd));
    record->pid = pid;
    record->process = std::string(line.substr(pidEnd + 1, nameEnd - pidEnd - 1));
    record->text = std::string(line.substr(nameEnd + 2));
    return true;
}

}  // namespace hs::debuglog
