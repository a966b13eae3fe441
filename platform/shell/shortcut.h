// Shortcut files inside the shell library: ShellExecuteEx opens what they name.
#pragma once

#include <string>

#include "handset/base.h"

namespace hs::shell {

// The target (quotes removed) and its parameters of a shortcut file; false with *error the file
// error, or ERROR_INVALID_DATA for a file that is no shortcut.
bool ReadShortcut(const std::wstring& path, std::wstring* target, std::wstring* parameters, DWORD* error);
bool IsShortcutPath(const std::wstring& path);

}  // namespace hs::shell
