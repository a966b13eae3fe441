// Two small texts the list tabs show: a file's version and the system's language id.
#pragma once

#include "base/cstr.h"

// "major.minor.build.revision" from the file's version resource; empty (false) without one.
bool GetFileVersionString(CStr* text, const wchar_t* path);
// The system default language id as four lower-case hex digits, for example "0409".
bool GetLanguageIdString(CStr* text);
