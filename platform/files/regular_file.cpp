#include "regular_file.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>

#include "entry_info.h"
#include "handset/errors.h"
#include "handset/host/filetime.h"
#include "handset/host/text.h"
#include "host_error.h"
#include "resolver.h"
#include "sharing.h"

namespace hs::files {

namespace {
bool ValidDisposition(DWORD d) {
    return d >= CREATE_NEW && d <= TRUNCATE_EXISTING;
}

int HostFlags(const OpenRequest& request, bool write) {
    // Descriptors are always readable: the sharing marks are read locks.
    int flags = (write ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    if (request.append) flags |= O_APPEND;
    if (request.flagsAndAttributes & FILE_FLAG_WRITE_THROUGH) flags |= O_DSYNC;
    return flags;
}

void AdviseAccess(int fd, DWORD flags) {
    if (flags & FILE_FLAG_SEQUENTIAL_SCAN) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    if (flags & FILE_FLAG_RANDOM_ACCESS) ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
}

timespec TimespecOf(const FILETIME* time) {
    if (!time) return timespec{0, UTIME_OMIT};
    int64_t ns = UnixNsFromFileTime(*time);
    int64_t sec = ns / 1000000000LL;
    int64_t rest = ns % 1000000000LL;
    if (rest < 0) {
        rest += 1000000000LL;
        --sec;
    }
    return timespec{static_cast<time_t>(sec), static_cast<long>(rest)};
}

// The size of a handle that reads only and denies writing: nothing of the handset can change it.
int64_t FixedSize(const ShareIntent& intent, const struct stat& st) {
    return intent.read && !intent.write && !(intent.share & FILE_SHARE_WRITE) ? st.st_size : -1;
}

std::atomic<bool> exactOpensRefused{false};

// The common open of an existing file to read, by its exact spelling: one call walks the path from
// the kept root, refusing links and anything that would leave the root, and the claim needs no
// lock. False leaves everything to the full lookup (another spelling, a link, no such file, a
// conflict, a host without openat2), which then gives the answer.
bool OpenExactToRead(const char* path, const OpenRequest& request, const ShareIntent& intent,
                     OpenedFile* out) {
    int root = KeptRoot();
    if (root < 0 || exactOpensRefused.load(std::memory_order_relaxed)) return false;
    // The parts hold no "..", the path starts below the root and no link is followed: nothing can
    // lead outside the root.
    open_how how{};
    how.flags = static_cast<uint64_t>(HostFlags(request, false) | O_NOCTTY);
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd = ::syscall(SYS_openat2, root, path, &how, sizeof how);
    if (fd < 0) {
        // Hosts that lack the call, or whose filters refuse it, are told once.
        if (errno == ENOSYS || errno == EPERM) exactOpensRefused.store(true, std::memory_order_relaxed);
        return false;
    }
    UniqueFd file(static_cast<int>(fd));
    if (ClaimFile(file.get(), intent) != ERROR_SUCCESS) return false;
    // After the claim: a file deleted before a remover could see the claim has no links left.
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink == 0) return false;
    out->fd = std::move(file);
    out->read = true;
    out->fixedSize = FixedSize(intent, st);
    out->openedSize = st.st_size;
    out->lastError = request.disposition == OPEN_ALWAYS ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS;
    return true;
}

DWORD OpenResolved(const CePath& ce, const OpenRequest& request, const ShareIntent& intent, OpenedFile* out) {
    bool write = request.access & (GENERIC_WRITE | GENERIC_ALL);
    bool truncates = request.disposition == CREATE_ALWAYS || request.disposition == TRUNCATE_EXISTING;
    Resolved at;
    DWORD error = Resolve(ce, &at);
    if (error != ERROR_SUCCESS) return error;
    if (at.isRoot || (at.entry.exists && S_ISDIR(at.entry.st.st_mode))) return ERROR_ACCESS_DENIED;
    if (ce.trailingSeparator) return ERROR_INVALID_NAME;

    int fd;
    if (at.entry.exists) {
        if (request.disposition == CREATE_NEW) return ERROR_FILE_EXISTS;
        if ((write || truncates) && IsReadOnlyMode(at.entry.st.st_mode)) return ERROR_ACCESS_DENIED;
        fd = ::openat(at.folder.get(), at.entry.name.c_str(), HostFlags(request, write));
        if (fd < 0) return ErrorFromErrno(errno);
        out->fd.reset(fd);
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return ERROR_ACCESS_DENIED;
        error = ClaimFile(fd, intent);
        if (error != ERROR_SUCCESS) return error;
        if (truncates && ::ftruncate(fd, 0) != 0) return ErrorFromErrno(errno);
        out->fixedSize = FixedSize(intent, st);
        out->openedSize = truncates ? 0 : st.st_size;
        bool replaced = request.disposition == CREATE_ALWAYS || request.disposition == OPEN_ALWAYS;
        out->lastError = replaced ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS;
    } else {
        if (request.disposition == OPEN_EXISTING || request.disposition == TRUNCATE_EXISTING) {
            return ERROR_FILE_NOT_FOUND;
        }
        mode_t mode = (request.flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
        fd = ::openat(at.folder.get(), at.entry.requested.c_str(),
                      HostFlags(request, write) | O_CREAT | O_EXCL, mode);
        if (fd < 0) return errno == EEXIST ? ERROR_FILE_EXISTS : ErrorFromErrno(errno, ERROR_PATH_NOT_FOUND);
        out->fd.reset(fd);
        ClaimFile(fd, intent);
        out->fixedSize = FixedSize(intent, {});
        out->openedSize = 0;
        out->lastError = ERROR_SUCCESS;
    }
    out->read = intent.read;
    out->write = write;
    return ERROR_SUCCESS;
}
}  // namespace

DWORD OpenCeFile(const wchar_t* path, const OpenRequest& request, OpenedFile* out) {
    *out = OpenedFile{};
    if (!ValidDisposition(request.disposition)) return ERROR_INVALID_PARAMETER;
    bool read = request.access & (GENERIC_READ | GENERIC_ALL);
    bool write = request.access & (GENERIC_WRITE | GENERIC_ALL);
    bool truncates = request.disposition == CREATE_ALWAYS || request.disposition == TRUNCATE_EXISTING;
    if (request.disposition == TRUNCATE_EXISTING && !write) return ERROR_INVALID_PARAMETER;

    ShareIntent intent{read, write || truncates, request.share};
    bool existingToRead = ClaimsWithoutLock(intent) &&
                          (request.disposition == OPEN_EXISTING || request.disposition == OPEN_ALWAYS);
    char exact[kMaxHostPath];
    bool plain = existingToRead && PlainHostPath(path, exact, sizeof exact);
    if (plain && OpenExactToRead(exact, request, intent, out)) {
        AdviseAccess(out->fd.get(), request.flagsAndAttributes);
        return ERROR_SUCCESS;
    }

    CePath ce;
    DWORD error = ParseCePath(path, Wildcards::kRefused, &ce);
    if (error != ERROR_SUCCESS) return error;
    if (existingToRead && !plain && !ce.parts.empty() && !ce.trailingSeparator &&
        HostRelativePath(ce, exact, sizeof exact) && OpenExactToRead(exact, request, intent, out)) {
        AdviseAccess(out->fd.get(), request.flagsAndAttributes);
        return ERROR_SUCCESS;
    }
    {
        HandsetFilesLock lock;
        error = OpenResolved(ce, request, intent, out);
        // What a failed claim declared goes before the next claim may look.
        if (error != ERROR_SUCCESS) out->fd.reset();
    }
    if (error != ERROR_SUCCESS) return error;
    AdviseAccess(out->fd.get(), request.flagsAndAttributes);
    return ERROR_SUCCESS;
}

DWORD RegularFile::Read(void* buffer, DWORD bytes, DWORD* done) {
    *done = 0;
    if (!read_) return ERROR_ACCESS_DENIED;
    auto* at = static_cast<char*>(buffer);
    while (*done < bytes) {
        size_t want = bytes - *done;
        if (want > static_cast<size_t>(INT_MAX)) want = INT_MAX;
        ssize_t n = ::read(fd_.get(), at + *done, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            return ErrorFromErrno(errno);
        }
        if (n == 0) break;
        *done += static_cast<DWORD>(n);
    }
    return ERROR_SUCCESS;
}

DWORD RegularFile::Write(const void* data, DWORD bytes, DWORD* done) {
    *done = 0;
    if (!write_) return ERROR_ACCESS_DENIED;
    auto* from = static_cast<const char*>(data);
    while (*done < bytes) {
        size_t want = bytes - *done;
        if (want > static_cast<size_t>(INT_MAX)) want = INT_MAX;
        ssize_t n = ::write(fd_.get(), from + *done, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            return ErrorFromErrno(errno);
        }
        *done += static_cast<DWORD>(n);
    }
    if (writeBehind_) WriteBehind(*done);
    return ERROR_SUCCESS;
}

// The host keeps what is written in memory for long, and a flush then writes it all at once. A
// handle opened for sequential access hands each MiB to the disk as it is written, without waiting
// for it, so that its flush finds little left. Only a hint: a range a seek made stale costs nothing.
void RegularFile::WriteBehind(DWORD written) {
    constexpr uint64_t kStep = 1u << 20;
    if (notYetBehind_.fetch_add(written, std::memory_order_relaxed) + written < kStep) return;
    uint64_t pending = notYetBehind_.exchange(0, std::memory_order_relaxed);
    off_t at = ::lseek(fd_.get(), 0, SEEK_CUR);
    off_t from = std::max<off_t>(0, at - static_cast<off_t>(pending));
    if (at > from) ::sync_file_range(fd_.get(), from, at - from, SYNC_FILE_RANGE_WRITE);
}

DWORD RegularFile::Seek(int64_t distance, DWORD method, uint64_t* position) {
    int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : SEEK_END;
    off_t base = 0;
    if (whence != SEEK_SET) {
        base = whence == SEEK_CUR ? ::lseek(fd_.get(), 0, SEEK_CUR) : ::lseek(fd_.get(), 0, SEEK_END);
        if (base < 0) return ErrorFromErrno(errno);
    }
    if ((distance < 0 && base + distance < 0) || (distance > 0 && base > INT64_MAX - distance)) {
        return distance < 0 ? ERROR_NEGATIVE_SEEK : ERROR_INVALID_PARAMETER;
    }
    off_t at = ::lseek(fd_.get(), base + distance, SEEK_SET);
    if (at < 0) return ErrorFromErrno(errno);
    *position = static_cast<uint64_t>(at);
    return ERROR_SUCCESS;
}

DWORD RegularFile::GetSize(uint64_t* size) {
    if (fixedSize_ >= 0) {
        *size = static_cast<uint64_t>(fixedSize_);
        return ERROR_SUCCESS;
    }
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) return ErrorFromErrno(errno);
    *size = static_cast<uint64_t>(st.st_size);
    return ERROR_SUCCESS;
}

DWORD RegularFile::SetEnd() {
    if (!write_) return ERROR_ACCESS_DENIED;
    off_t at = ::lseek(fd_.get(), 0, SEEK_CUR);
    if (at < 0 || ::ftruncate(fd_.get(), at) != 0) return ErrorFromErrno(errno);
    return ERROR_SUCCESS;
}

DWORD RegularFile::Flush() {
    if (!write_) return ERROR_ACCESS_DENIED;
    return ::fsync(fd_.get()) == 0 ? ERROR_SUCCESS : ErrorFromErrno(errno);
}

DWORD RegularFile::GetTimes(FILETIME* creation, FILETIME* access, FILETIME* write) {
    EntryInfo info;
    DWORD error = InfoOfFd(fd_.get(), &info);
    if (error != ERROR_SUCCESS) return error;
    if (creation) *creation = info.creation;
    if (access) *access = info.lastAccess;
    if (write) *write = info.lastWrite;
    return ERROR_SUCCESS;
}

// The host keeps no settable creation time; it is accepted and left as it is.
DWORD RegularFile::SetTimes(const FILETIME* creation, const FILETIME* access, const FILETIME* write) {
    if (!write_) return ERROR_ACCESS_DENIED;
    if (!access && !write) return ERROR_SUCCESS;
    timespec times[2] = {TimespecOf(access), TimespecOf(write)};
    return ::futimens(fd_.get(), times) == 0 ? ERROR_SUCCESS : ErrorFromErrno(errno);
}

DWORD RegularFile::GetInformation(BY_HANDLE_FILE_INFORMATION* out) {
    EntryInfo info;
    DWORD error = InfoOfFd(fd_.get(), &info);
    if (error != ERROR_SUCCESS) return error;
    *out = BY_HANDLE_FILE_INFORMATION{};
    out->dwFileAttributes = info.attributes;
    out->ftCreationTime = info.creation;
    out->ftLastAccessTime = info.lastAccess;
    out->ftLastWriteTime = info.lastWrite;
    out->dwVolumeSerialNumber = info.volume;
    out->nFileSizeHigh = static_cast<DWORD>(info.size >> 32);
    out->nFileSizeLow = static_cast<DWORD>(info.size);
    out->nNumberOfLinks = info.links;
    out->nFileIndexHigh = static_cast<DWORD>(info.index >> 32);
    out->nFileIndexLow = static_cast<DWORD>(info.index);
    out->dwOID = static_cast<DWORD>(info.index);
    return ERROR_SUCCESS;
}

}  // namespace hs::files
