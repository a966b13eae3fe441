/*
 * Appends one line to a device's log under a process-wide lock, then sets a named event to tell a
 * listener; a failed write is traced and the event is set all the same.
 */
#include "device_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "handset/host/root.h"
#include "host_trace.h"
#include "windows.h"

namespace hs::devices {

void RecordDeviceLine(const std::string& path, const std::string& line, const wchar_t* recordedEvent,
                      const wchar_t* device) {
    static std::mutex lock;  // lines of two calls at once never interleave
    {
        std::lock_guard<std::mutex> guard(lock);
        // The result is ignored: the directory may exist already, and if it is missing, open fails
        // below.
        mkdir(RootPath("devices").c_str(), 0755);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0 || write(fd, line.data(), line.size()) != ssize_t(line.size())) {
            Trace(L"%ls the line cannot be recorded", device);
        }
        if (fd >= 0) close(fd);
    }
    if (HANDLE recorded = CreateEventW(nullptr, FALSE, FALSE, recordedEvent)) {
        SetEvent(recorded);
        CloseHandle(recorded);
    }
}

}  // namespace hs::devices
