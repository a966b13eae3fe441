// The program this process runs: its built file, the CE name it goes by and its instance handle.
#pragma once

#include <cstdint>
#include <string>

namespace hs::modules {

// Where the program's image starts: its HINSTANCE. Cheap; safe during static initialisation.
uintptr_t ProgramBase();
// /proc/self/exe.
const std::string& ProgramHostPath();
// From the program table, else made from the file name ("tests" -> "tests.exe").
const std::wstring& ProgramCeNameOfProcess();

}  // namespace hs::modules
