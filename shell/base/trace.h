// The shell's one trace routine: a formatted line (at most 512 characters with its "\r\n") to
// the debug output, from any thread, in every build.
#pragma once

#include <windows.h>

void DebugTrace(const wchar_t* format, ...);
