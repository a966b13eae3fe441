// Conversions between the byte strings of mail bodies and wide text: code-page checks and
// detection, charset names to code pages, UTF-8 validation. No state; any thread.
#pragma once

#include <windows.h>

#include "base/cstr.h"

int CheckData(const char* bytes, int count, UINT codePage, int expected);
// On success the code page and wide count name the code page that decodes the bytes cleanly;
// on failure both are left as they were.
int FindRightCodePage(const char* bytes, int count, UINT* codePage, int* wideCount);
// *wide receives a new[] buffer, NUL-terminated, with room for two more characters.
int CodePageToWide(UINT codePage, const char* bytes, int count, wchar_t** wide);
// *utf8 receives a new[] buffer, NUL-terminated; *utf8Count is the bytes written before the NUL.
int WideToUtf8(const wchar_t* wide, int count, char** utf8, int* utf8Count);
// Appends the converted text (up to its first NUL); empties the string on failure.
int CodePageMultiByteToWideChar(UINT codePage, const char* bytes, int count, CStr& text);
// Appends UTF-8 text; unless trusted, the bytes may be taken in another code page that fits.
int UTF8ToWideStr(const char* bytes, int count, CStr& text, BOOL trusted);
UINT CharsetToCodePageMLang(const char* charset);
UINT LookupCharsetCodePage(const char* charset, UINT defaultCodePage);

int Utf8SequenceLength(unsigned char lead);
bool IsValidCodePoint(UINT32 codePoint);
// Decodes one well-formed sequence of [*pos, end) into *codePoint and moves *pos behind it.
bool DecodeUtf8Char(const unsigned char** pos, const unsigned char* end, UINT32* codePoint);
int IsValidUtf8(const char* bytes, int count);
