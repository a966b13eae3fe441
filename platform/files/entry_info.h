// What the platform reports of a file or folder, read from the host.
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "handset/base.h"

namespace hs::files {

struct EntryInfo {
    DWORD attributes = 0;
    FILETIME creation{};
    FILETIME lastAccess{};
    FILETIME lastWrite{};
    uint64_t size = 0;
    uint64_t index = 0;
    uint32_t volume = 0;
    uint32_t links = 0;
};

// Folders are FILE_ATTRIBUTE_DIRECTORY, files FILE_ATTRIBUTE_ARCHIVE; READONLY when the owner may not write.
DWORD AttributesOfMode(mode_t mode);
bool IsReadOnlyMode(mode_t mode);

// The entry itself, never what a link names. ERROR_SUCCESS or the error.
DWORD InfoAt(int folder, const char* name, EntryInfo* info);
DWORD InfoOfFd(int fd, EntryInfo* info);

}  // namespace hs::files
