// Moving a file over another in one step: the target is replaced as it is renamed, so that no moment
// passes without a file under its name.
#pragma once

#include "handset/base.h"

#define MOVEFILE_REPLACE_EXISTING 0x00000001

extern "C" {
// MoveFileW with flags; MOVEFILE_REPLACE_EXISTING lets an existing file (not a folder, not read-only,
// open nowhere) be replaced. Any other flag is refused with ERROR_INVALID_PARAMETER.
BOOL MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags);
}

#define MoveFileEx MoveFileExW
