// Strings and formats as the platform has them: the printf family with the platform's meaning of
// the conversions, the safe string functions, the C runtime's string helpers that the C library
// here lacks or names differently, code-page conversion and string comparison.
//
// Contents: constants - printf family - safe string functions - C runtime helpers -
// code pages - comparison - TCHAR and unsuffixed names.
//
// The C and C++ standard headers come first: a few of the platform's names are the C library's
// names with another meaning (swprintf without a count, sprintf, wcstombs), so they are macros to
// the layer's own functions, and the standard headers (which #undef those names) must already be
// in by then. After that any include order works.
#pragma once

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <wctype.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "handset/base.h"
#include "handset/errors.h"

// ---- Constants --------------------------------------------------------------------------------

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
#define CP_UTF7 65000
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
#define MB_ERR_INVALID_CHARS 0x00000008

#define WC_DISCARDNS 0x00000010
#define WC_SEPCHARS 0x00000020
#define WC_DEFAULTCHAR 0x00000040
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_COMPOSITECHECK 0x00000200
#define WC_NO_BEST_FIT_CHARS 0x00000400

#ifndef ERROR_INVALID_FLAGS
#define ERROR_INVALID_FLAGS 1004L
#endif
#ifndef ERROR_NO_UNICODE_TRANSLATION
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#endif

#ifndef LOCALE_NEUTRAL
#define LOCALE_NEUTRAL 0x0000
#endif
#ifndef LOCALE_INVARIANT
#define LOCALE_INVARIANT 0x007F
#endif
#ifndef LOCALE_USER_DEFAULT
#define LOCALE_USER_DEFAULT 0x0400
#endif
#ifndef LOCALE_SYSTEM_DEFAULT
#define LOCALE_SYSTEM_DEFAULT 0x0800
#endif

#define NORM_IGNORECASE 0x00000001
#define NORM_IGNORENONSPACE 0x00000002
#define NORM_IGNORESYMBOLS 0x00000004
#define SORT_STRINGSORT 0x00001000
#define NORM_IGNOREKANATYPE 0x00010000
#define NORM_IGNOREWIDTH 0x00020000

#define CSTR_LESS_THAN 1
#define CSTR_EQUAL 2
#define CSTR_GREATER_THAN 3

#define STRSAFE_MAX_CCH 2147483647
#define _NLSCMPERROR 2147483647

// ---- printf family ----------------------------------------------------------------------------
//
// In a wide format %s, %ls, %ws, %c, %lc are wide and %S, %hs, %C, %hc narrow (text in the system
// code page); in a narrow format it is the other way round. %d %i %u %x %X %o and %l... are
// 32 bits (LONG and DWORD are 32 bits here), %I64 %ll %j %z %t %I are 64 bits, %p prints the
// pointer as upper-case hex digits. A NULL string prints "(null)".

extern "C" {
// wsprintf assumes a buffer of 1024 characters, as on the platform: longer text is cut to 1023
// characters and terminated. Returns the characters stored, without the terminating zero.
int wsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, ...);
int wvsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, va_list arglist);
int wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...);
int wvsprintfA(LPSTR lpOut, LPCSTR lpFmt, va_list arglist);

// At most count characters. The text and its zero when it fits; exactly count characters and no
// zero when it fills the buffer (returns count); -1 and count characters, no zero, when cut.
// A NULL buffer with count 0 returns the length the text needs.
int _snwprintf(wchar_t* buffer, size_t count, const wchar_t* format, ...);
int _vsnwprintf(wchar_t* buffer, size_t count, const wchar_t* format, va_list argptr);
int _snprintf(char* buffer, size_t count, const char* format, ...);
int _vsnprintf(char* buffer, size_t count, const char* format, va_list argptr);
// The length the text needs, without the terminating zero.
int _scwprintf(const wchar_t* format, ...);
int _vscwprintf(const wchar_t* format, va_list argptr);
int _scprintf(const char* format, ...);
int _vscprintf(const char* format, va_list argptr);

// The platform's sprintf and vsprintf (no bound; the platform's conversions).
int hs_platform_sprintf(char* buffer, const char* format, ...);
int hs_platform_vsprintf(char* buffer, const char* format, va_list argptr);
}

// The platform's swprintf has no count: swprintf(buffer, format, ...). The C form with a count,
// swprintf(buffer, count, format, ...), is kept too (the layer's conversions; -1 when cut, the
// output cut and terminated). Both go to the layer's formatter, never to the C library's.
int hs_platform_swprintf(wchar_t* buffer, const wchar_t* format, ...);
int hs_platform_swprintf(wchar_t* buffer, size_t count, const wchar_t* format, ...);
// The platform's vswprintf without a count (the C form with a count is the C library's).
int vswprintf(wchar_t* buffer, const wchar_t* format, va_list argptr);

// ---- Safe string functions ----------------------------------------------------------------------
//
// S_OK; STRSAFE_E_INSUFFICIENT_BUFFER with the text cut and terminated; STRSAFE_E_INVALID_PARAMETER
// (destination unchanged) for a zero or too large size, a NULL pointer or, for Cat, a destination
// not terminated within its size. Cb sizes are in bytes (a WCHAR is 4 bytes here).

extern "C" {
HRESULT StringCchPrintfW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszFormat, ...);
HRESULT StringCchVPrintfW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszFormat, va_list argList);
HRESULT StringCbPrintfW(LPWSTR pszDest, size_t cbDest, LPCWSTR pszFormat, ...);
HRESULT StringCbVPrintfW(LPWSTR pszDest, size_t cbDest, LPCWSTR pszFormat, va_list argList);
HRESULT StringCchCopyW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszSrc);
HRESULT StringCchCopyNW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszSrc, size_t cchToCopy);
HRESULT StringCchCatW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszSrc);
HRESULT StringCchCatNW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszSrc, size_t cchToAppend);
HRESULT StringCbCopyW(LPWSTR pszDest, size_t cbDest, LPCWSTR pszSrc);
HRESULT StringCbCopyNW(LPWSTR pszDest, size_t cbDest, LPCWSTR pszSrc, size_t cbToCopy);
HRESULT StringCbCatW(LPWSTR pszDest, size_t cbDest, LPCWSTR pszSrc);
// The length without the zero; STRSAFE_E_INVALID_PARAMETER (and 0) when no zero comes within cchMax.
HRESULT StringCchLengthW(LPCWSTR psz, size_t cchMax, size_t* pcchLength);
HRESULT StringCbLengthW(LPCWSTR psz, size_t cbMax, size_t* pcbLength);

HRESULT StringCchPrintfA(LPSTR pszDest, size_t cchDest, LPCSTR pszFormat, ...);
HRESULT StringCchVPrintfA(LPSTR pszDest, size_t cchDest, LPCSTR pszFormat, va_list argList);
HRESULT StringCbPrintfA(LPSTR pszDest, size_t cbDest, LPCSTR pszFormat, ...);
HRESULT StringCchCopyA(LPSTR pszDest, size_t cchDest, LPCSTR pszSrc);
HRESULT StringCchCopyNA(LPSTR pszDest, size_t cchDest, LPCSTR pszSrc, size_t cchToCopy);
HRESULT StringCchCatA(LPSTR pszDest, size_t cchDest, LPCSTR pszSrc);
HRESULT StringCbCopyA(LPSTR pszDest, size_t cbDest, LPCSTR pszSrc);
HRESULT StringCbCatA(LPSTR pszDest, size_t cbDest, LPCSTR pszSrc);
HRESULT StringCchLengthA(LPCSTR psz, size_t cchMax, size_t* pcchLength);
}

// ---- C runtime helpers --------------------------------------------------------------------------
//
// Case-insensitive comparisons fold case the same way whatever the host's locale is; narrow ones
// fold ASCII only, as the C locale does. NULL arguments compare as _NLSCMPERROR.

extern "C" {
int _wcsicmp(const wchar_t* string1, const wchar_t* string2);
int _wcsnicmp(const wchar_t* string1, const wchar_t* string2, size_t count);
int wcsicmp(const wchar_t* string1, const wchar_t* string2);
int wcsnicmp(const wchar_t* string1, const wchar_t* string2, size_t count);
int _stricmp(const char* string1, const char* string2);
int _strnicmp(const char* string1, const char* string2, size_t count);

// In place; return the string (NULL for NULL).
wchar_t* _wcslwr(wchar_t* str);
wchar_t* _wcsupr(wchar_t* str);
wchar_t* wcslwr(wchar_t* str);
wchar_t* wcsupr(wchar_t* str);
char* _strlwr(char* str);
char* _strupr(char* str);

// malloc'd copies, released with free.
wchar_t* _wcsdup(const wchar_t* strSource);
char* _strdup(const char* strSource);

// Decimal, after blanks and an optional sign, up to the first other character; out of range gives
// the type's limit; NULL gives 0.
int _wtoi(const wchar_t* str);
LONG _wtol(const wchar_t* str);
__int64 _wtoi64(const wchar_t* str);

// Radix 2 to 36, lower-case digits; a minus sign only for radix 10. Return the buffer.
wchar_t* _itow(int value, wchar_t* buffer, int radix);
wchar_t* _ltow(LONG value, wchar_t* buffer, int radix);
wchar_t* _ultow(ULONG value, wchar_t* buffer, int radix);
wchar_t* _i64tow(__int64 value, wchar_t* buffer, int radix);
wchar_t* _ui64tow(UINT64 value, wchar_t* buffer, int radix);
char* _itoa(int value, char* buffer, int radix);
char* _ltoa(LONG value, char* buffer, int radix);
char* _ultoa(ULONG value, char* buffer, int radix);
char* _i64toa(__int64 value, char* buffer, int radix);
char* _ui64toa(UINT64 value, char* buffer, int radix);

// NULL counts as empty; lstrcmp and lstrcmpi compare as CompareString does.
int lstrlenW(LPCWSTR lpString);
int lstrlenA(LPCSTR lpString);
LPWSTR lstrcpyW(LPWSTR lpString1, LPCWSTR lpString2);
LPWSTR lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength);  // always terminates
LPWSTR lstrcatW(LPWSTR lpString1, LPCWSTR lpString2);
int lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2);
int lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2);

// The platform's wcstombs and mbstowcs convert with the system code page (the platform's one narrow
// encoding, which the wide streams write too), whatever the host's locale is; a character the code
// page lacks gives (size_t)-1.
size_t hs_platform_wcstombs(char* mbstr, const wchar_t* wcstr, size_t count);
size_t hs_platform_mbstowcs(wchar_t* wcstr, const char* mbstr, size_t count);

// One character's case as _wcslwr, _wcsupr and _wcsicmp see it, whatever the host's locale is:
// towlower(L'\u00C9') is L'\u00E9'. A letter with a case is a letter (iswalpha) in every script
// the fold knows; the rest is the C library's answer.
wint_t hs_platform_towlower(wint_t c);
wint_t hs_platform_towupper(wint_t c);
int hs_platform_iswlower(wint_t c);
int hs_platform_iswupper(wint_t c);
int hs_platform_iswalpha(wint_t c);
int hs_platform_iswalnum(wint_t c);
}

// The platform's wcstok keeps its place per thread: wcstok(string, delimiters).
wchar_t* wcstok(wchar_t* strToken, const wchar_t* strDelimit);

// ---- Code pages ---------------------------------------------------------------------------------
//
// The system code page (CP_ACP, and CP_OEMCP with it) is Windows-1252. UTF-8 is built in; other
// code pages that the host's iconv knows are converted through it. A WCHAR is 32 bits here, so a
// character above U+FFFF is one WCHAR.

extern "C" {
UINT GetACP(void);
UINT GetOEMCP(void);
BOOL IsValidCodePage(UINT CodePage);
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar);
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                        LPBOOL lpUsedDefaultChar);

// ---- Comparison ---------------------------------------------------------------------------------
//
// One sort order for every locale: symbols before digits before letters, letters alphabetical
// without accents first, then accents, then case (lower first); in the default word sort '-' and
// '\'' count only after all that. Counts of -1 mean zero-terminated.
int CompareStringW(LCID Locale, DWORD dwCmpFlags, LPCWSTR lpString1, int cchCount1, LPCWSTR lpString2,
                   int cchCount2);
}

// ---- TCHAR and unsuffixed names (the system is built with UNICODE) ------------------------------

#define swprintf hs_platform_swprintf
#define sprintf hs_platform_sprintf
#define vsprintf hs_platform_vsprintf
#define wcstombs hs_platform_wcstombs
#define mbstowcs hs_platform_mbstowcs
#define towlower hs_platform_towlower
#define towupper hs_platform_towupper
#define iswlower hs_platform_iswlower
#define iswupper hs_platform_iswupper
#define iswalpha hs_platform_iswalpha
#define iswalnum hs_platform_iswalnum
// The layer adds no names to namespace std: the system calls these names unqualified.

#define wsprintf wsprintfW
#define wvsprintf wvsprintfW
#define StringCchPrintf StringCchPrintfW
#define StringCchVPrintf StringCchVPrintfW
#define StringCbPrintf StringCbPrintfW
#define StringCbVPrintf StringCbVPrintfW
#define StringCchCopy StringCchCopyW
#define StringCchCopyN StringCchCopyNW
#define StringCchCat StringCchCatW
#define StringCchCatN StringCchCatNW
#define StringCbCopy StringCbCopyW
#define StringCbCopyN StringCbCopyNW
#define StringCbCat StringCbCatW
#define StringCchLength StringCchLengthW
#define StringCbLength StringCbLengthW
#define lstrlen lstrlenW
#define lstrcpy lstrcpyW
#define lstrcpyn lstrcpynW
#define lstrcat lstrcatW
#define lstrcmp lstrcmpW
#define lstrcmpi lstrcmpiW
#define CompareString CompareStringW

#define _stprintf swprintf
#define _sntprintf _snwprintf
#define _vstprintf vswprintf
#define _vsntprintf _vsnwprintf
#define _sctprintf _scwprintf
#define _tcslen wcslen
#define _tcsnlen wcsnlen
#define _tcscpy wcscpy
#define _tcsncpy wcsncpy
#define _tcscat wcscat
#define _tcsncat wcsncat
#define _tcscmp wcscmp
#define _tcsncmp wcsncmp
#define _tcsicmp _wcsicmp
#define _tcsnicmp _wcsnicmp
#define _tcschr wcschr
#define _tcsrchr wcsrchr
#define _tcsstr wcsstr
#define _tcsspn wcsspn
#define _tcscspn wcscspn
#define _tcspbrk wcspbrk
#define _tcstok wcstok
#define _tcsdup _wcsdup
#define _tcslwr _wcslwr
#define _tcsupr _wcsupr
#define _tcstol wcstol
#define _tcstoul wcstoul
#define _tcstod wcstod
#define _ttoi _wtoi
#define _ttol _wtol
#define _ttoi64 _wtoi64
#define _tstoi _wtoi
#define _tstol _wtol
#define _itot _itow
#define _ltot _ltow
#define _ultot _ultow
#define _i64tot _i64tow
#define _ui64tot _ui64tow
#define _totlower towlower
#define _totupper towupper
#define _istdigit iswdigit
#define _istspace iswspace
#define _istalpha iswalpha
#define _istalnum iswalnum
#define _istupper iswupper
#define _istlower iswlower
