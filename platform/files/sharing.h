// Who holds which file, across every process of the handset. Each open file description carries
// shared marks (open file-description read locks on bytes far beyond any real data) that say
// "open", "reads", "writes", "denies reading", "denies writing", and a remover's "being removed";
// the commonest holder, a reader that shares reading only, holds a shared flock of the file instead,
// which stands for its "open", "reads" and "denies writing". The kernel drops both with the last
// descriptor, so a killed process leaves nothing behind and no server is needed.
//
// Every claim declares its marks first and then looks for the marks it conflicts with, so that of
// two conflicting claims made at the same moment at least one sees the other: they never both pass.
// Opens that only read and share reading do so without the handset's lock, in two calls; the
// others, and every delete and move, hold the lock as well, so that among them the first wins.
#pragma once

#include "handset/base.h"

namespace hs::files {

// Serialises, across the handset's processes and threads, every claim but a reader's and the change
// it allows (taking marks, deleting, moving). Not reentrant: one per operation.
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

// True for the intents that are claimed without HandsetFilesLock: reading only, sharing reading.
bool ClaimsWithoutLock(const ShareIntent& intent);

// ERROR_SHARING_VIOLATION when a handle elsewhere conflicts with intent (or the file is being
// removed); otherwise marks fd (a descriptor of the file opened for reading) as holding the file
// so. After a violation the caller closes fd, which drops what was declared (under the lock, before
// it lets go of it). Every intent but those of ClaimsWithoutLock is claimed under HandsetFilesLock;
// a violation without the lock may be a claim in progress and is worth a second try under it.
DWORD ClaimFile(int fd, const ShareIntent& intent);

// ERROR_SHARING_VIOLATION when any handle of the handset holds the file open; otherwise marks fd
// as the file's remover. The caller holds the lock and keeps fd open until the file is deleted or
// moved.
DWORD ClaimForRemoval(int fd);

}  // namespace hs::files
