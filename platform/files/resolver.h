// Finds CE paths on the host below <root>/fs, one folder at a time through open folder descriptors
// and never through a link or "..", so neither a hostile path nor a concurrent rename can reach
// anything outside the root.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "ce_path.h"
#include "unique_fd.h"

namespace hs::files {

struct Entry {
    std::string name;       // the host name in its folder: the existing entry's, else as requested
    std::string requested;  // the caller's spelling
    bool exists = false;
    struct stat st {};  // of the entry itself when it exists
};

struct Resolved {
    UniqueFd folder;                       // the folder holding the entry (readable)
    std::vector<std::string> folderNames;  // host names of the folders from the root down
    Entry entry;
    bool isRoot = false;  // the path names the root folder itself; entry is empty then
};

// The root of the handset's file system, opened afresh.
DWORD OpenRoot(UniqueFd* root);

// The root folder's descriptor, opened on first use and kept for the life of the process (the
// handset's root never changes within a process); -1 when it cannot be opened.
int KeptRoot();

// Opens the folder named by the first `count` parts of path. ERROR_PATH_NOT_FOUND when one of them
// is missing or no folder, ERROR_ACCESS_DENIED when one is a link.
DWORD OpenFolder(const CePath& path, size_t count, UniqueFd* folder,
                 std::vector<std::string>* hostNames = nullptr);

// Looks name up in folder without case: the exact spelling when it exists, else the matching host
// name that sorts first by bytes, so that names differing only in case resolve the same way each time.
DWORD LookUp(int folder, const std::wstring& name, Entry* entry);

// Calls visit with every host name in folder except "." and "..".
DWORD ListFolder(int folder, const std::function<void(const char* name)>& visit);

// Opens the folder of the final part and looks the final part up. An existing final entry that is
// a link or neither file nor folder gives ERROR_ACCESS_DENIED.
DWORD Resolve(const CePath& path, Resolved* out);

}  // namespace hs::files
