// Reads one named section of an ELF file without loading it, so that the resources of a program or
// library can be read from its file (GetFileVersionInfo, LoadLibraryEx as a data file).
#pragma once

#include <string>
#include <vector>

#include "handset/base.h"

namespace hs::modules {

// ERROR_SUCCESS with the section's bytes; ERROR_FILE_NOT_FOUND when the file cannot be opened,
// ERROR_BAD_EXE_FORMAT when it is no well-formed ELF file of this machine,
// ERROR_RESOURCE_DATA_NOT_FOUND when it has no such section.
DWORD ReadElfSection(const std::string& path, const char* name, std::vector<unsigned char>* bytes);

}  // namespace hs::modules
