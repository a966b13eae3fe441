// Host errno values as the platform's error codes, and back for the C runtime's calls.
#pragma once

#include "handset/base.h"

namespace hs::files {

// `missing` is what ENOENT means at the call site (a missing file or a missing folder).
DWORD ErrorFromErrno(int err, DWORD missing = 2 /* ERROR_FILE_NOT_FOUND */);
int ErrnoFromError(DWORD error);

}  // namespace hs::files
