// Creating and opening kernel objects by name: one name space per object type, names compared
// case-sensitively, at most MAX_PATH - 1 characters; "" is a name like any other.
#pragma once

#include <cstdint>
#include <functional>

#include "handset/base.h"
#include "section.h"

namespace hs::kernel {

// A new object, or a new handle to the named object of this kind that exists. The last error is
// ERROR_ALREADY_EXISTS when it existed (`init` is not called then) and ERROR_SUCCESS when new.
// `init` sets up a new object under the kernel lock; when it fails (it sets the last error),
// nothing is created.
HANDLE CreateOrOpen(uint8_t kind, LPCWSTR name, uint8_t mode, const std::function<bool(Object&)>& init);
// A handle to the named object of this kind: ERROR_FILE_NOT_FOUND when there is none.
HANDLE OpenExisting(uint8_t kind, LPCWSTR name, uint8_t mode);

}  // namespace hs::kernel
