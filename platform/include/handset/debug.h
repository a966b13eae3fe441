// The debug output. Every process of the handset appends what it writes here to the handset's
// debug log, one record per line (`handset log` prints it).
#pragma once

#include "handset/base.h"
#include "handset/errors.h"

extern "C" {
void OutputDebugStringW(LPCWSTR lpOutputString);
// The kernel's debug print: a wide printf-style format with the platform's conversions.
void NKDbgPrintfW(LPCWSTR lpszFmt, ...);
}

#define OutputDebugString OutputDebugStringW
