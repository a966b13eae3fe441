// Who holds which file, across every process of the handset. Each open file description carries
// shared marks (open file-description locks on single bytes far beyond any real data) that say
// "open", "reads", "writes", "denies reading", "denies writing". The kernel drops them with the last
// descriptor, so a killed process leaves nothing behind and no server is needed.
#pragma once

#include "handset/base.h"

namespace hs::files {

// Serialises, across the handset's processes and threads, every check of the marks with the change
// it allows (taking marks, deleting, moving), so that two opens cannot pass their checks together.
// Not reentrant: one per operation.
class HandsetFilesLock {
public:
    HandsetFilesLock();
    ~HandsetFilesLock();
    HandsetFilesLock(const HandsetFilesLock&) = delete;
    HandsetFilesLock& operator=(const HandsetFilesLock&) = delete;
};

struct ShareIntent {
    bool read = false;
    bool write = false;  // also for opens that truncate
    DWORD share = 0;     // FILE_SHARE_READ | FILE_SHARE_WRITE
};

// ERROR_SHARING_VIOLATION when a handle elsewhere conflicts with intent; otherwise marks fd (a
// descriptor of the file opened for reading) as holding the file so. The caller holds the lock.
DWORD ClaimFile(int fd, const ShareIntent& intent);

// True when any handle of the handset other than fd's description holds the file open.
bool IsHeldOpen(int fd);

}  // namespace hs::files
