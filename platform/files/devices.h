// The device openers that CreateFileW hands device names to.
#pragma once

#include "handset/host/files.h"

namespace hs::files {

// The newest opener that takes the name; null with ERROR_FILE_NOT_FOUND when none does.
std::shared_ptr<FileObject> OpenDevice(const DeviceOpenRequest& request, DWORD* error);

}  // namespace hs::files
