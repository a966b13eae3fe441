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

enum Mark : off_t { kOpen = 0, kReads = 1, kWrites = 2, kDeniesRead = 3, kDeniesWrite = 4 };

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

bool MarkHeld(int fd, Mark mark) {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = kMarkBase + mark;
    probe.l_len = 1;
    if (::fcntl(fd, F_OFD_GETLK, &probe) != 0) return false;
    return probe.l_type != F_UNLCK;
}

void TakeMark(int fd, Mark mark) {
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kMarkBase + mark;
    lock.l_len = 1;
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        static bool warned = false;
        WarnOnce(&warned, "cannot mark an open file");
    }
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

DWORD ClaimFile(int fd, const ShareIntent& intent) {
    TakeMark(fd, kOpen);
    // An open that neither reads nor writes (attributes only) is not checked and denies nothing.
    if (!intent.read && !intent.write) return ERROR_SUCCESS;
    bool shareRead = intent.share & FILE_SHARE_READ;
    bool shareWrite = intent.share & FILE_SHARE_WRITE;
    if ((!shareRead && MarkHeld(fd, kReads)) || (!shareWrite && MarkHeld(fd, kWrites)) ||
        (intent.read && MarkHeld(fd, kDeniesRead)) || (intent.write && MarkHeld(fd, kDeniesWrite))) {
        return ERROR_SHARING_VIOLATION;
    }
    if (intent.read) TakeMark(fd, kReads);
    if (intent.write) TakeMark(fd, kWrites);
    if (!shareRead) TakeMark(fd, kDeniesRead);
    if (!shareWrite) TakeMark(fd, kDeniesWrite);
    return ERROR_SUCCESS;
}

bool IsHeldOpen(int fd) {
    return MarkHeld(fd, kOpen);
}

}  // namespace hs::files
