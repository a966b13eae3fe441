// The library's PNG reader over libpng: 8-bit RGBA images only, into top-down 32-bit DIB sections
// (bytes B, G, R, A). Decoding is serialised across every process of the handset by the named
// mutex "MDPLPNGMUTEX".
#pragma once

#include <windows.h>

#include <cstdio>

namespace qorimage {

enum class Alpha { Premultiply, Keep };

// Waits for the mutex, opens the file and reads it; NULL when the file cannot be opened, is no
// 8-bit RGBA PNG, is corrupt, or memory runs out.
HBITMAP DecodePngFile(LPCWSTR path, Alpha alpha);

// Reads a PNG from an open stream, without the mutex (the caller decides who else reads).
HBITMAP ReadPng(FILE* file, Alpha alpha);

// Test seam: called on the decoding thread once the mutex is held, before the file is opened.
using PngLockedHook = void (*)(void* context);
void SetPngLockedHookForTesting(PngLockedHook hook, void* context);

}  // namespace qorimage
