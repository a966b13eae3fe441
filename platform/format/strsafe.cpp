// The safe string functions: sizes checked first, the result always terminated, a cut reported.
#include "formatter.h"
#include "handset/strings.h"

namespace {

// Implements the StringCch and StringCb families for wide and narrow text on a few shared
// templates. An exported function turns a byte size into a character count where it gets one, then
// hands the work to CopyN, CatN, Length or VPrintf. Those check sizes and pointers before they
// write any text, and CatN finishes through CopyN, so copying and appending cut in the same way.
// No state is kept between calls.
constexpr size_t kMaxCch = STRSAFE_MAX_CCH;

// A size of 0 is refused because it leaves no room even for the terminator. CopyN and VPrintf rely
// on this when they write to the last element, cch - 1.
template <class CharT>
bool ValidDest(const CharT* dest, size_t cch) {
    return dest && cch != 0 && cch <= kMaxCch;
}

template <class CharT>
size_t CchFromCb(size_t cb) {
    return cb / sizeof(CharT);
}

// Stops at the source's terminator or after maxCopy characters, whichever comes first. With cch 4,
// "abc" fits exactly, while "abcdef" leaves "abc" and reports the cut. A refused call leaves dest
// as it was.
template <class CharT>
HRESULT CopyN(CharT* dest, size_t cch, const CharT* src, size_t maxCopy) {
    if (!ValidDest(dest, cch) || !src || maxCopy > kMaxCch) return STRSAFE_E_INVALID_PARAMETER;
    size_t i = 0;
    // The count is tested before src[i] is read, so a source limited by maxCopy needs no
    // terminator.
    for (; i < maxCopy && src[i]; ++i) {
        // Only one element is left and the source still has a character, so that element must take
        // the terminator.
        if (i + 1 == cch) {
            dest[i] = 0;
            return STRSAFE_E_INSUFFICIENT_BUFFER;
        }
        dest[i] = src[i];
    }
    // Here i is below cch, because the loop returns before it would use up the last element.
    dest[i] = 0;
    return S_OK;
}

// Finds the end of the text in dest and lets CopyN fill the rest. Appending "xyz" to "ab" with cch
// 5 gives CopyN 3 elements, so the result is "abxy" and a reported cut.
template <class CharT>
HRESULT CatN(CharT* dest, size_t cch, const CharT* src, size_t maxAppend) {
    if (!ValidDest(dest, cch) || !src || maxAppend > kMaxCch) return STRSAFE_E_INVALID_PARAMETER;
    size_t length = 0;
    while (length < cch && dest[length]) ++length;
    if (length == cch) return STRSAFE_E_INVALID_PARAMETER;  // not terminated within its size
    return CopyN(dest + length, cch - length, src, maxAppend);
}

// The limit includes the terminator: "abc" has length 3 under a limit of 4 but fails under a limit
// of 3. A limit of 0 fails without reading s.
template <class CharT>
HRESULT Length(const CharT* s, size_t cchMax, size_t* length) {
    // Cleared before the checks, so a failed call reports 0.
    if (length) *length = 0;
    if (!s || cchMax > kMaxCch) return STRSAFE_E_INVALID_PARAMETER;
    size_t n = 0;
    while (n < cchMax && s[n]) ++n;
    if (n == cchMax) return STRSAFE_E_INVALID_PARAMETER;
    if (length) *length = n;
    return S_OK;
}

template <class CharT>
HRESULT VPrintf(CharT* dest, size_t cch, const CharT* format, va_list args) {
    if (!ValidDest(dest, cch) || !format) return STRSAFE_E_INVALID_PARAMETER;
    // The output gets one element less than the buffer, which keeps a place for the terminator.
    hs::format::Output<CharT> out(dest, cch - 1);
    hs::format::FormatTo(out, format, args);
    size_t length = out.length();
    // A cut shows only because length() goes on counting past the output's capacity. With cch 4, a
    // length of 3 ends at dest[3], and a length of 6 is cut there.
    if (length < cch) {
        dest[length] = 0;
        return S_OK;
    }
    dest[cch - 1] = 0;
    return STRSAFE_E_INSUFFICIENT_BUFFER;
}

// A byte size larger than the largest character count in bytes is refused before it is divided.
template <class CharT>
size_t CheckedCch(size_t cb) {
    // One more than kMaxCch is a count that the templates refuse, so an oversized byte count
    // becomes an invalid parameter. Other sizes round down to whole characters.
    return cb > kMaxCch * sizeof(CharT) ? kMaxCch + 1 : CchFromCb<CharT>(cb);
}

}  // namespace

// The call argument must name args, the list declared here, and runs before va_end. The macro ends
// in a return, so it has to be the whole body of the function.
#define HS_VARARGS(last, call) \
    va_list args;              \
    va_start(args, last);      \
    HRESULT result = call;     \
    va_end(args);              \
    return result

extern "C" {

HRESULT StringCchVPrintfW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszFormat, va_list argList) {
    return VPrintf(pszDest, cchDest, pszFormat, argList);
}
HRESULT StringCchPrintfW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszFormat, ...) {
    HS_VARARGS(pszFormat, VPrintf(pszDest, cchDest, pszFormat, args));
}
HRESULT StringCbVPrintfW(LPWSTR pszDest, size_t cbDest, LPCWSTR pszFormat, va_list argList) {
    return VPrintf(pszDest, CheckedCch<wchar_t>(cbDest), pszFormat, argList);
}
HRESULT StringCbPrintfW(LPWSTR pszDest, size_t cbDest, LPCWSTR pszFormat, ...) {
    HS_VARARGS(pszFormat, VPrintf(pszDest, CheckedCch<wchar_t>(cbDest), pszFormat, args));
}
HRESULT StringCchCopyW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszSrc) {
    // kMaxCch as the copy limit passes CopyN's check and leaves the terminator or the buffer size
    // to end the copy.
    return CopyN(pszDest, cchDest, pszSrc, kMaxCch);
}
HRESULT StringCchCopyNW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszSrc, size_t cchToCopy) {
    return CopyN(pszDest, cchDest, pszSrc, cchToCopy);
}
HRESULT StringCchCatW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszSrc) {
    return CatN(pszDest, cchDest, pszSrc, kMaxCch);
}
HRESULT StringCchCatNW(LPWSTR pszDest, size_t cchDest, LPCWSTR pszSrc, size_t cchToAppend) {
    return CatN(pszDest, cchDest, pszSrc, cchToAppend);
}
HRESULT StringCbCopyW(LPWSTR pszDest, size_t cbDest, LPCWSTR pszSrc) {
    return CopyN(pszDest, CheckedCch<wchar_t>(cbDest), pszSrc, kMaxCch);
}
HRESULT StringCbCopyNW(LPWSTR pszDest, size_t cbDest, LPCWSTR pszSrc, size_t cbToCopy) {
    // The amount to copy is in bytes too, so it needs the same conversion and the same refusal
    // when too large.
    return CopyN(pszDest, CheckedCch<wchar_t>(cbDest), pszSrc, CheckedCch<wchar_t>(cbToCopy));
}
HRESULT StringCbCatW(LPWSTR pszDest, size_t cbDest, LPCWSTR pszSrc) {
    return CatN(pszDest, CheckedCch<wchar_t>(cbDest), pszSrc, kMaxCch);
}
HRESULT StringCchLengthW(LPCWSTR psz, size_t cchMax, size_t* pcchLength) {
    return Length(psz, cchMax, pcchLength);
}
HRESULT StringCbLengthW(LPCWSTR psz, size_t cbMax, size_t* pcbLength) {
    // Length counts characters, so its result goes through a local and is scaled to bytes. On
    // failure the local is 0, and so is the caller's value.
    size_t cch = 0;
    HRESULT hr = Length(psz, CheckedCch<wchar_t>(cbMax), &cch);
    if (pcbLength) *pcbLength = cch * sizeof(wchar_t);
    return hr;
}

HRESULT StringCchVPrintfA(LPSTR pszDest, size_t cchDest, LPCSTR pszFormat, va_list argList) {
    return VPrintf(pszDest, cchDest, pszFormat, argList);
}
HRESULT StringCchPrintfA(LPSTR pszDest, size_t cchDest, LPCSTR pszFormat, ...) {
    HS_VARARGS(pszFormat, VPrintf(pszDest, cchDest, pszFormat, args));
}
HRESULT StringCbPrintfA(LPSTR pszDest, size_t cbDest, LPCSTR pszFormat, ...) {
    HS_VARARGS(pszFormat, VPrintf(pszDest, CheckedCch<char>(cbDest), pszFormat, args));
}
HRESULT StringCchCopyA(LPSTR pszDest, size_t cchDest, LPCSTR pszSrc) {
    return CopyN(pszDest, cchDest, pszSrc, kMaxCch);
}
HRESULT StringCchCopyNA(LPSTR pszDest, size_t cchDest, LPCSTR pszSrc, size_t cchToCopy) {
    return CopyN(pszDest, cchDest, pszSrc, cchToCopy);
}
HRESULT StringCchCatA(LPSTR pszDest, size_t cchDest, LPCSTR pszSrc) {
    return CatN(pszDest, cchDest, pszSrc, kMaxCch);
}
HRESULT StringCbCopyA(LPSTR pszDest, size_t cbDest, LPCSTR pszSrc) {
    return CopyN(pszDest, CheckedCch<char>(cbDest), pszSrc, kMaxCch);
}
HRESULT StringCbCatA(LPSTR pszDest, size_t cbDest, LPCSTR pszSrc) {
    return CatN(pszDest, CheckedCch<char>(cbDest), pszSrc, kMaxCch);
}
HRESULT StringCchLengthA(LPCSTR psz, size_t cchMax, size_t* pcchLength) {
    return Length(psz, cchMax, pcchLength);
}

}  // extern "C"
