// "Windows Registry Editor Version 5.00" text: reading it into edits and writing keys and values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store.h"

namespace hs::registry {

constexpr const char* kRegHeader = "Windows Registry Editor Version 5.00";

// Reads a whole file (UTF-16 or UTF-8 bytes). `lines` gets each edit's line number. False with
// "line N: reason" for a malformed file.
bool ParseRegText(std::string_view bytes, std::vector<Edit>* edits, std::vector<int>* lines,
                  std::string* error);

// A key line, "[HKEY_LOCAL_MACHINE\SOFTWARE\Qor]\n", for the key's names from the root down.
bool FormatKeyLine(const std::vector<std::wstring>& names, std::string* out, std::string* error);
// The value's lines ("name"=data, a comment line above text shown in hex), each ending in "\n".
bool FormatValue(const StoredValue& value, std::string* out, std::string* error);

}  // namespace hs::registry
