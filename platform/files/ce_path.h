// CE paths as the caller wrote them, checked and split before anything touches the host.
#pragma once

#include <string>
#include <vector>

#include "handset/base.h"

namespace hs::files {

enum class Wildcards { kRefused, kInLastPart };

struct CePath {
    // Folder names from the root down, then the final name; empty for the root itself. Trailing dots
    // and spaces are removed as the platform does (not from a final name that holds wildcards).
    std::vector<std::wstring> parts;
    bool trailingSeparator = false;
};

// ERROR_SUCCESS, or the platform's error for a path that cannot name a file here: NULL
// (ERROR_INVALID_PARAMETER), empty or a drive or network path (ERROR_PATH_NOT_FOUND), too long
// (ERROR_FILENAME_EXCED_RANGE), a ".." part (ERROR_ACCESS_DENIED), characters no name may hold
// (ERROR_INVALID_NAME), a device name (ERROR_FILE_NOT_FOUND: devices are no files).
DWORD ParseCePath(const wchar_t* path, Wildcards wildcards, CePath* out);

bool HasWildcards(const std::wstring& name);

// Room for the longest host spelling of a path: MAX_PATH characters of up to four UTF-8 bytes.
constexpr size_t kMaxHostPath = 4 * MAX_PATH + 1;

// The path's parts joined by '/' in UTF-8, as the host spells them below the root, with its NUL.
// False when it does not fit capacity.
bool HostRelativePath(const CePath& path, char* out, size_t capacity);

// The same host spelling straight from the caller's text, for the common path that ParseCePath takes
// as it stands: printable ASCII parts with no wildcards, none empty, ".", or ending in a dot or a
// space, no trailing separator. False for any other path (which then goes through ParseCePath).
bool PlainHostPath(const wchar_t* path, char* out, size_t capacity);

}  // namespace hs::files
