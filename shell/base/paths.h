// Path helpers on the handset's file system.
#pragma once

#include <windows.h>

#include "base/cstr.h"

// True when a search for the path finds it.
BOOL FileExists(const wchar_t* path);

// path = "\Windows\" + fileName. E_INVALIDARG for a null name; E_FAIL, path unchanged, when the
// result does not fit.
HRESULT BuildWindowsPath(const wchar_t* fileName, CStr& path);
