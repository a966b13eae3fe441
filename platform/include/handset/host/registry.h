// The registry as the handset tool and the handset's creation use it (.reg text import and export).
#pragma once

#include <string>

namespace hs::registry {

// Imports a "Windows Registry Editor Version 5.00" file (UTF-16 or UTF-8). On a malformed file
// nothing is changed and `error` says where and why.
bool ImportRegFile(const std::string& path, std::string* error);

}  // namespace hs::registry
