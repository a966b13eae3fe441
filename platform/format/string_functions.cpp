// The C runtime's string helpers that the system calls by the platform's names.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <limits>

#include "ansi.h"
#include "case_mapping.h"
#include "handset/host/text.h"
#include "handset/strings.h"

// The C library's classification, which the platform's own answers fall back on.
#undef iswalpha
#undef iswalnum

namespace {

// ---- Case-insensitive comparison ----

template <class CharT, class Fold>
int CompareNoCase(const CharT* a, const CharT* b, size_t count, Fold fold) {
    // NULL is reported as an error value rather than ordered, so callers that only test for zero
    // see the strings as different.
    if (!a || !b) return _NLSCMPERROR;
    for (size_t i = 0; i < count; ++i) {
        // Both sides are widened to a signed 64-bit value, so the comparison does not depend on
        // the signedness or width of what fold returns.
        auto x = static_cast<int64_t>(fold(a[i]));
        auto y = static_cast<int64_t>(fold(b[i]));
        if (x != y) return x < y ? -1 : 1;
        // Reached only when both folded characters are equal, so a zero here ends the comparison
        // as a match. A shorter string has already differed at its zero: "ab" against "abc"
        // returns -1. This is also what stops the callers that pass SIZE_MAX as count.
        if (!a[i]) break;
    }
    return 0;
}

int FoldWide(wchar_t c) {
    return static_cast<int>(hs::FoldCase(c));
}
// Going through unsigned char makes bytes from 0x80 up sort after ASCII instead of turning
// negative. Only A to Z are folded, and to lower case, so '_' (95) sorts before 'A', which
// compares as 97.
int FoldAscii(char c) {
    auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? u + 32 : u;
}

// ---- Numbers ----

bool IsBlank(uint32_t c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Skips leading blanks, takes one optional sign and reads digits up to the first other character:
// "  -12ab" gives -12. NULL or a text without digits gives 0, and a value out of range is held at
// the nearest limit of T.
template <class T>
T ParseDecimal(const wchar_t* s) {
    if (!s) return 0;
    while (IsBlank(static_cast<uint32_t>(*s))) ++s;
    bool negative = *s == '-';
    if (*s == '-' || *s == '+') ++s;
    using Limits = std::numeric_limits<T>;
    // The negative side reaches one further than the positive one, so the bound depends on the
    // sign: for a 32-bit T it is 2147483648 after a minus and 2147483647 otherwise.
    const uint64_t limit =
        negative ? static_cast<uint64_t>(Limits::max()) + 1 : static_cast<uint64_t>(Limits::max());
    uint64_t value = 0;
    bool overflow = false;
    for (; *s >= '0' && *s <= '9'; ++s) {
        if (overflow) continue;
        auto digit = static_cast<uint64_t>(*s - '0');
        // Tests before multiplying, so value never passes limit. With limit 2147483647 and value
        // 214748364, digit 7 gives (limit - 7) / 10 = 214748364 and is accepted; digit 8 gives
        // 214748363 and counts as overflow.
        if (value > (limit - digit) / 10) {
            overflow = true;
        } else {
            value = value * 10 + digit;
        }
    }
    if (overflow) return negative ? Limits::min() : Limits::max();
    // Negating in unsigned arithmetic also covers the lowest value, whose magnitude does not fit
    // in T.
    if (negative) return static_cast<T>(0 - value);
    return static_cast<T>(value);
}

// Writes the sign, the digits and a zero without knowing the buffer's size, so the caller must
// provide room: up to 64 digits for a 64-bit value in radix 2. A radix outside 2 to 36 leaves the
// buffer untouched.
template <class CharT>
CharT* ToText(uint64_t magnitude, bool negative, CharT* buffer, int radix) {
    if (!buffer || radix < 2 || radix > 36) return buffer;
    char digits[66];
    int n = 0;
    // Digits come out lowest first and are copied back in reverse below. Testing at the end of the
    // loop makes zero produce "0" rather than an empty text.
    do {
        digits[n++] = "0123456789abcdefghijklmnopqrstuvwxyz"[magnitude % static_cast<unsigned>(radix)];
        magnitude /= static_cast<unsigned>(radix);
    } while (magnitude);
    CharT* p = buffer;
    if (negative) *p++ = '-';
    while (n) *p++ = static_cast<CharT>(digits[--n]);
    *p = 0;
    return buffer;
}

// Only radix 10 shows a minus sign; other radixes print the bit pattern. The mask undoes the sign
// extension to 64 bits, so an int of -1 in radix 16 gives "ffffffff" and not sixteen digits.
template <class CharT>
CharT* SignedToText(int64_t value, CharT* buffer, int radix, uint64_t unsignedMask) {
    // Subtracting from an unsigned zero gives the right magnitude even for the lowest 64-bit
    // value, where signed negation would overflow.
    if (radix == 10 && value < 0) return ToText(0 - static_cast<uint64_t>(value), true, buffer, radix);
    return ToText(static_cast<uint64_t>(value) & unsignedMask, false, buffer, radix);
}

constexpr uint64_t k32Bits = 0xFFFFFFFFu;
constexpr uint64_t k64Bits = ~uint64_t{0};

// Where the two-parameter wcstok continues. Each thread has its own place, but only one, so
// starting another string on a thread drops the earlier scan.
thread_local wchar_t* t_tokenPlace = nullptr;

}  // namespace

extern "C" {

int _wcsicmp(const wchar_t* string1, const wchar_t* string2) {
    return CompareNoCase(string1, string2, SIZE_MAX, FoldWide);
}
int _wcsnicmp(const wchar_t* string1, const wchar_t* string2, size_t count) {
    return CompareNoCase(string1, string2, count, FoldWide);
}
int wcsicmp(const wchar_t* string1, const wchar_t* string2) {
    return _wcsicmp(string1, string2);
}
int wcsnicmp(const wchar_t* string1, const wchar_t* string2, size_t count) {
    return _wcsnicmp(string1, string2, count);
}
int _stricmp(const char* string1, const char* string2) {
    return CompareNoCase(string1, string2, SIZE_MAX, FoldAscii);
}
int _strnicmp(const char* string1, const char* string2, size_t count) {
    return CompareNoCase(string1, string2, count, FoldAscii);
}

// Changes the string in place, one character for one, so its length stays the same. NULL is
// returned as it came.
wchar_t* _wcslwr(wchar_t* str) {
    for (wchar_t* p = str; p && *p; ++p) *p = hs::FoldCase(*p);
    return str;
}
wchar_t* _wcsupr(wchar_t* str) {
    for (wchar_t* p = str; p && *p; ++p) *p = hs::format::UpperChar(*p);
    return str;
}
wchar_t* wcslwr(wchar_t* str) {
    return _wcslwr(str);
}
wchar_t* wcsupr(wchar_t* str) {
    return _wcsupr(str);
}
char* _strlwr(char* str) {
    for (char* p = str; p && *p; ++p) *p = static_cast<char>(FoldAscii(*p));
    return str;
}
// Maps only a to z; other bytes, including those from 0x80 up, stay as they are.
char* _strupr(char* str) {
    for (char* p = str; p && *p; ++p) {
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 32);
    }
    return str;
}

// The copy comes from malloc, so the caller releases it with free. NULL comes back for a NULL
// source and when memory runs out.
wchar_t* _wcsdup(const wchar_t* strSource) {
    if (!strSource) return nullptr;
    size_t bytes = (std::wcslen(strSource) + 1) * sizeof(wchar_t);
    auto* copy = static_cast<wchar_t*>(std::malloc(bytes));
    if (copy) std::memcpy(copy, strSource, bytes);
    return copy;
}
char* _strdup(const char* strSource) {
    return strSource ? strdup(strSource) : nullptr;
}

// Out-of-range text is clamped: "3000000000" gives 2147483647.
int _wtoi(const wchar_t* str) {
    return ParseDecimal<int>(str);
}
LONG _wtol(const wchar_t* str) {
    return ParseDecimal<LONG>(str);
}
__int64 _wtoi64(const wchar_t* str) {
    return ParseDecimal<int64_t>(str);
}

wchar_t* _itow(int value, wchar_t* buffer, int radix) {
    return SignedToText(value, buffer, radix, k32Bits);
}
wchar_t* _ltow(LONG value, wchar_t* buffer, int radix) {
    return SignedToText(value, buffer, radix, k32Bits);
}
// An unsigned value needs neither sign nor mask, so it goes straight to ToText.
wchar_t* _ultow(ULONG value, wchar_t* buffer, int radix) {
    return ToText(value, false, buffer, radix);
}
wchar_t* _i64tow(__int64 value, wchar_t* buffer, int radix) {
    return SignedToText(value, buffer, radix, k64Bits);
}
wchar_t* _ui64tow(UINT64 value, wchar_t* buffer, int radix) {
    return ToText(value, false, buffer, radix);
}
char* _itoa(int value, char* buffer, int radix) {
    return SignedToText(value, buffer, radix, k32Bits);
}
char* _ltoa(LONG value, char* buffer, int radix) {
    return SignedToText(value, buffer, radix, k32Bits);
}
char* _ultoa(ULONG value, char* buffer, int radix) {
    return ToText(value, false, buffer, radix);
}
char* _i64toa(__int64 value, char* buffer, int radix) {
    return SignedToText(value, buffer, radix, k64Bits);
}
char* _ui64toa(UINT64 value, char* buffer, int radix) {
    return ToText(value, false, buffer, radix);
}

int lstrlenW(LPCWSTR lpString) {
    return lpString ? static_cast<int>(std::wcslen(lpString)) : 0;
}
int lstrlenA(LPCSTR lpString) {
    return lpString ? static_cast<int>(std::strlen(lpString)) : 0;
}

LPWSTR lstrcpyW(LPWSTR lpString1, LPCWSTR lpString2) {
    if (!lpString1) return nullptr;
    if (!lpString2) lpString2 = L"";
    // The length, zero included, is taken before anything moves, and memmove lets the two strings
    // overlap.
    std::memmove(lpString1, lpString2, (std::wcslen(lpString2) + 1) * sizeof(wchar_t));
    return lpString1;
}

// iMaxLength counts the zero: with 4, "abcdef" becomes "abc", and with 1 only the zero is written.
// At 0 or below the buffer is left untouched.
LPWSTR lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength) {
    if (!lpString1) return nullptr;
    if (iMaxLength <= 0) return lpString1;
    if (!lpString2) lpString2 = L"";
    int i = 0;
    for (; i + 1 < iMaxLength && lpString2[i]; ++i) lpString1[i] = lpString2[i];
    lpString1[i] = 0;
    return lpString1;
}

LPWSTR lstrcatW(LPWSTR lpString1, LPCWSTR lpString2) {
    if (!lpString1) return nullptr;
    if (lpString2) std::wcscat(lpString1, lpString2);
    return lpString1;
}

// NULL sorts before any string, and two NULLs are equal.
int lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2) {
    if (!lpString1 || !lpString2) return lpString1 == lpString2 ? 0 : lpString1 ? 1 : -1;
    // CompareStringW answers 1, 2 or 3 for less, equal and greater; taking away CSTR_EQUAL, which
    // is 2, turns that into -1, 0 or 1.
    return CompareStringW(LOCALE_USER_DEFAULT, 0, lpString1, -1, lpString2, -1) - CSTR_EQUAL;
}

int lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2) {
    if (!lpString1 || !lpString2) return lpString1 == lpString2 ? 0 : lpString1 ? 1 : -1;
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, lpString1, -1, lpString2, -1) - CSTR_EQUAL;
}

// Stops at the first character the code page lacks, as the C function does.
size_t hs_platform_wcstombs(char* mbstr, const wchar_t* wcstr, size_t count) {
    if (!wcstr) return static_cast<size_t>(-1);
    size_t n = 0;
    for (; wcstr[n]; ++n) {
        // Checked before the conversion, so a character beyond count can't make the call fail.
        // With a NULL mbstr count is ignored and the whole string is measured.
        if (mbstr && n == count) return n;
        int b = hs::format::WideToAnsi(wcstr[n]);
        if (b < 0) return static_cast<size_t>(-1);
        if (mbstr) mbstr[n] = static_cast<char>(b);
    }
    // The zero is written only if there is room: a text of exactly count characters stays
    // unterminated and returns count.
    if (mbstr && n < count) mbstr[n] = 0;
    return n;
}

size_t hs_platform_mbstowcs(wchar_t* wcstr, const char* mbstr, size_t count) {
    if (!mbstr) return static_cast<size_t>(-1);
    size_t n = 0;
    for (; mbstr[n]; ++n) {
        if (wcstr && n == count) return n;
        // The cast to unsigned char keeps bytes from 0x80 up from reaching the conversion as
        // negative values.
        if (wcstr) wcstr[n] = hs::format::AnsiToWide(static_cast<unsigned char>(mbstr[n]));
    }
    if (wcstr && n < count) wcstr[n] = 0;
    return n;
}

// WEOF is passed through before the narrowing to wchar_t, since it is not a character to be
// mapped.
wint_t hs_platform_towlower(wint_t c) {
    return c == WEOF ? c : static_cast<wint_t>(hs::FoldCase(static_cast<wchar_t>(c)));
}
wint_t hs_platform_towupper(wint_t c) {
    return c == WEOF ? c : static_cast<wint_t>(hs::format::UpperChar(static_cast<wchar_t>(c)));
}
// A character counts as lower case when mapping it to upper case changes it, so the answer always
// agrees with hs_platform_towupper.
int hs_platform_iswlower(wint_t c) {
    return c != WEOF && hs_platform_towupper(c) != c;
}
int hs_platform_iswupper(wint_t c) {
    return c != WEOF && hs_platform_towlower(c) != c;
}
// The case tests find only letters that have two forms; the C library's iswalpha adds letters
// without case.
int hs_platform_iswalpha(wint_t c) {
    return c != WEOF && (hs_platform_iswlower(c) || hs_platform_iswupper(c) || ::iswalpha(c));
}
int hs_platform_iswalnum(wint_t c) {
    return c != WEOF && (hs_platform_iswalpha(c) || ::iswalnum(c));
}

}  // extern "C"

// A string starts a scan and NULL goes on from the place kept for this thread; NULL with no place
// kept returns NULL. The standard three-parameter wcstok does the work and writes zeros into the
// caller's string, so that must be writable and outlive the scan.
wchar_t* wcstok(wchar_t* strToken, const wchar_t* strDelimit) {
    if (!strDelimit || (!strToken && !t_tokenPlace)) return nullptr;
    return wcstok(strToken, strDelimit, &t_tokenPlace);
}
