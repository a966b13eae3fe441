// The handset's program table: CE file names of \Windows\ and the built files behind them.
#pragma once

#include <string>

namespace hs::modules {

// The built file behind a CE path such as L"\\Windows\\Pelara2D.exe" or a bare module name
// such as L"qorImage.dll" (names match without case). False when the handset has no such file.
bool ResolveProgram(const std::wstring& cePath, std::string* hostPath);

}  // namespace hs::modules
