/*
 * Translates host errno values into the platform's error codes and back, with two switches that
 * keep no state. The two are not inverses, because several values fold into one: EROFS becomes
 * ERROR_ACCESS_DENIED, which comes back as EACCES.
 */
#include "host_error.h"

#include <cerrno>

#include "handset/errors.h"

namespace hs::files {

DWORD ErrorFromErrno(int err, DWORD missing) {
    switch (err) {
        case 0:
            return ERROR_SUCCESS;
        case ENOENT:
            // OpenResolved passes ERROR_PATH_NOT_FOUND when it creates a file, since ENOENT cannot
            // then mean the file itself.
            return missing;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        case ELOOP:  // a link met with O_NOFOLLOW
        case EISDIR:
        case EXDEV:
            return ERROR_ACCESS_DENIED;
        case EEXIST:
            return ERROR_ALREADY_EXISTS;
        case ENOTEMPTY:
            return ERROR_DIR_NOT_EMPTY;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return ERROR_DISK_FULL;
        case EMFILE:
        case ENFILE:
            return ERROR_TOO_MANY_OPEN_FILES;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EBADF:
            return ERROR_INVALID_HANDLE;
        case EINVAL:
            return ERROR_INVALID_PARAMETER;
        case ETXTBSY:
            return ERROR_SHARING_VIOLATION;
        case EBUSY:
            return ERROR_BUSY;
        default:
            // An errno without a case of its own, such as EIO, still comes out as a failure.
            return ERROR_GEN_FAILURE;
    }
}

int ErrnoFromError(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case ERROR_DISK_FULL:
            return ENOSPC;
        case ERROR_NOT_ENOUGH_MEMORY:
            return ENOMEM;
        default:
            // ERROR_SUCCESS lands here too and gives EINVAL, not 0, so call this only after a
            // failure.
            return EINVAL;
    }
}

}  // namespace hs::files
