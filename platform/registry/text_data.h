// Value data between the stored form (text as UTF-16LE, as the phone keeps it) and what callers
// hand over and get back (text as their own 4-byte WCHARs).
#pragma once

#include <string>
#include <string_view>

#include "handset/base.h"
#include "handset/registry.h"

namespace hs::registry {

inline bool IsTextType(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// False when a text value's size is not a whole number of WCHARs.
bool StoredFromCaller(DWORD type, const BYTE* data, DWORD size, std::string* stored);

}  // namespace hs::registry
