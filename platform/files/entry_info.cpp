/*
 * Reads an entry's metadata with one statx call and translates it into the platform's attributes,
 * times and identity. InfoAt names the entry through its folder and InfoOfFd through its own
 * descriptor; both end in Fill, which leaves *info untouched when the call fails.
 */
#include "entry_info.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "handset/errors.h"
#include "handset/files.h"
#include "handset/host/filetime.h"
#include "host_error.h"

namespace hs::files {

namespace {
FILETIME FromStatx(const statx_timestamp& t) {
    return FileTimeFromUnixNs(static_cast<int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec);
}

bool Earlier(const statx_timestamp& a, const statx_timestamp& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

DWORD Fill(int dirfd, const char* path, int flags, EntryInfo* info) {
    struct statx stx {};
    if (::statx(dirfd, path, flags | AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0) {
        return ErrorFromErrno(errno);
    }
    info->attributes = AttributesOfMode(stx.stx_mode);
    info->lastAccess = FromStatx(stx.stx_atime);
    info->lastWrite = FromStatx(stx.stx_mtime);
    // Without a birth time the earlier of the change times stands in for the creation.
    if (stx.stx_mask & STATX_BTIME) {
        info->creation = FromStatx(stx.stx_btime);
    } else {
        info->creation = FromStatx(Earlier(stx.stx_ctime, stx.stx_mtime) ? stx.stx_ctime : stx.stx_mtime);
    }
    // A folder reports 0 instead of the host's own directory size.
    info->size = S_ISDIR(stx.stx_mode) ? 0 : stx.stx_size;
    info->index = stx.stx_ino;
    // Packs the device into 32 bits: major 8, minor 1 gives 0x00800001.
    info->volume = static_cast<uint32_t>((stx.stx_dev_major << 20) | stx.stx_dev_minor);
    info->links = stx.stx_nlink;
    return ERROR_SUCCESS;
}
}  // namespace

// Looks at the owner's bit alone: 0466 counts as read-only although group and others may write.
bool IsReadOnlyMode(mode_t mode) {
    return (mode & S_IWUSR) == 0;
}

DWORD AttributesOfMode(mode_t mode) {
    DWORD attributes = S_ISDIR(mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if (IsReadOnlyMode(mode)) attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes;
}

DWORD InfoAt(int folder, const char* name, EntryInfo* info) {
    return Fill(folder, name, 0, info);
}

// AT_EMPTY_PATH with an empty name makes statx describe the descriptor itself.
DWORD InfoOfFd(int fd, EntryInfo* info) {
    return Fill(fd, "", AT_EMPTY_PATH, info);
}

}  // namespace hs::files
