#include "sharing.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "handset/errors.h"
#include "handset/files.h"
#include "handset/host/root.h"

namespace hs::files {

namespace {
// Far beyond any file the phone holds; byte-range locks there never meet real data.
constexpr off_t kMarkBase = INT64_MAX - 64;

// In this order every open that only reads declares one run of marks and looks at one run: what
// it declares is "open", "reads" and either denial it makes; what it looks for is "denies
// reading", "being removed" and, where it does not share them, "reads" and "writes". Its own marks
// inside the run it looks at are never seen: locks of one description do not conflict.
// (A reader that shares reading only declares its flock and looks at the same run.)
enum Mark : off_t {
    kDeniesWrite = 0,
    kOpen = 1,
    kReads = 2,
    kDeniesRead = 3,
    kRemoving = 4,
    kWrites = 5,
};

struct LockState {
    std::mutex threads;
    int fd = -1;
    bool warned = false;
};

LockState& State() {
    static LockState* state = new LockState;  // used by handles that close during static destruction
    return *state;
}

void WarnOnce(bool* warned, const char* what) {
    if (*warned) return;
    *warned = true;
    std::fprintf(stderr, "handset: files: %s (%s); sharing is not enforced across processes\n", what,
                 std::strerror(errno));
}

struct flock MarkRange(short type, Mark first, Mark last) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = kMarkBase + first;
    range.l_len = last - first + 1;
    return range;
}

// True when another description holds any mark of first..last.
bool AnyHeld(int fd, Mark first, Mark last) {
    struct flock probe = MarkRange(F_WRLCK, first, last);
    if (::fcntl(fd, F_OFD_GETLK, &probe) != 0) return false;
    return probe.l_type != F_UNLCK;
}

void TakeMarks(int fd, Mark first, Mark last) {
    struct flock lock = MarkRange(F_RDLCK, first, last);
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        static bool warned = false;
        WarnOnce(&warned, "cannot mark an open file");
    }
}

void TakeMark(int fd, Mark mark) {
    TakeMarks(fd, mark, mark);
}

bool SharesReadingOnly(const ShareIntent& intent) {
    return intent.read && !intent.write &&
           (intent.share & (FILE_SHARE_READ | FILE_SHARE_WRITE)) == FILE_SHARE_READ;
}

// Whether another description holds the shared flock of a reader that shares reading only. Only
// claims that conflict with every such reader ask, under the lock: the exclusive flock that asks
// is let go at once, and a reader that meets it meanwhile takes the lock and tries again.
bool ReaderSharingReadingHolds(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        ::flock(fd, LOCK_UN);
        return false;
    }
    return errno == EWOULDBLOCK;
}
}  // namespace

HandsetFilesLock::HandsetFilesLock() {
    LockState& s = State();
    s.threads.lock();
    if (s.fd < 0) {
        std::string dir = RootPath("run");
        ::mkdir(dir.c_str(), 0777);
        s.fd = ::open((dir + "/files.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (s.fd < 0) WarnOnce(&s.warned, "cannot open the handset's file lock");
    }
    if (s.fd >= 0) {
        while (::flock(s.fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
}

HandsetFilesLock::~HandsetFilesLock() {
    LockState& s = State();
    if (s.fd >= 0) ::flock(s.fd, LOCK_UN);
    s.threads.unlock();
}

bool ClaimsWithoutLock(const ShareIntent& intent) {
    return intent.read && !intent.write && (intent.share & FILE_SHARE_READ);
}

DWORD ClaimFile(int fd, const ShareIntent& intent) {
    bool shareRead = intent.share & FILE_SHARE_READ;
    bool shareWrite = intent.share & FILE_SHARE_WRITE;
    bool conflict;
    if (SharesReadingOnly(intent)) {
        if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) return ERROR_SHARING_VIOLATION;
            static bool warned = false;
            WarnOnce(&warned, "cannot mark an open file");
        }
        conflict = AnyHeld(fd, kDeniesRead, kWrites);
    } else if (intent.read && !intent.write) {
        TakeMarks(fd, shareWrite ? kOpen : kDeniesWrite, shareRead ? kReads : kDeniesRead);
        conflict = AnyHeld(fd, shareRead ? kDeniesRead : kReads, shareWrite ? kRemoving : kWrites) ||
                   (!shareRead && ReaderSharingReadingHolds(fd));
    } else {
        TakeMark(fd, kOpen);
        // An open that neither reads nor writes (attributes only) is not checked and denies nothing.
        if (!intent.read && !intent.write) return ERROR_SUCCESS;
        if (intent.read) TakeMark(fd, kReads);
        if (intent.write) TakeMark(fd, kWrites);
        if (!shareRead) TakeMark(fd, kDeniesRead);
        if (!shareWrite) TakeMark(fd, kDeniesWrite);
        conflict = (!shareRead && AnyHeld(fd, kReads, kReads)) ||
                   (!shareWrite && AnyHeld(fd, kWrites, kWrites)) ||
                   (intent.read && AnyHeld(fd, kDeniesRead, kDeniesRead)) ||
                   (intent.write && AnyHeld(fd, kDeniesWrite, kDeniesWrite)) || ReaderSharingReadingHolds(fd);
    }
    return conflict ? ERROR_SHARING_VIOLATION : ERROR_SUCCESS;
}

DWORD ClaimForRemoval(int fd) {
    TakeMark(fd, kRemoving);
    return AnyHeld(fd, kOpen, kOpen) || ReaderSharingReadingHolds(fd) ? ERROR_SHARING_VIOLATION
                                                                      : ERROR_SUCCESS;
}

}  // namespace hs::files
