// The library's trace lines, written to the debug output only.
#pragma once

#include <windows.h>

namespace revinfo {

// One line "[RevInfo] time thr id : message\t(file,line)"; the first one writes the log's header.
void RevTraceAt(const char* file, int line, const wchar_t* format, ...);
// "Log finished", at unload.
void RevTraceFinish();

}  // namespace revinfo

#define RevTrace(...) ::revinfo::RevTraceAt(__FILE__, __LINE__, __VA_ARGS__)
