// MultiByteToWideChar and WideCharToMultiByte. The system code page (Windows-1252), Latin-1 and
// UTF-8 are converted here; other code pages go through the host's iconv, by the code page's name.
#include <errno.h>
#include <iconv.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "ansi.h"
#include "handset/strings.h"

namespace {

// Stands in for ill-formed input when decoding, and for values that UTF-8 cannot carry when
// encoding, unless the caller asked for strict conversion.
constexpr wchar_t kReplacement = 0xFFFD;

// Chooses the converter. Lookup sets it, and both conversion functions switch on it.
enum class Kind { kInvalid, kAnsi, kLatin1, kUtf8, kIconv };

// Filled by Lookup. The number is the resolved one, never a placeholder, so later flag checks can
// compare it directly; iconvName matters only for kIconv.
struct CodePageInfo {
    Kind kind = Kind::kInvalid;
    UINT number = 0;
    // Room for the longest table name, 11 characters, and for "CP" with the ten digits of the
    // largest UINT, plus the terminator.
    char iconvName[24] = {};
};

// Windows code-page numbers whose iconv names are not simply "CP<number>".
struct NamedCodePage {
    UINT number;
    const char* name;
};
constexpr NamedCodePage kIconvNames[] = {
    {708, "ASMO-708"},      {874, "WINDOWS-874"},   {1361, "JOHAB"},        {10000, "MACINTOSH"},
    {20127, "ASCII"},       {20866, "KOI8-R"},      {20932, "EUC-JP"},      {20936, "GB2312"},
    {21866, "KOI8-U"},      {28592, "ISO-8859-2"},  {28593, "ISO-8859-3"},  {28594, "ISO-8859-4"},
    {28595, "ISO-8859-5"},  {28596, "ISO-8859-6"},  {28597, "ISO-8859-7"},  {28598, "ISO-8859-8"},
    {28599, "ISO-8859-9"},  {28603, "ISO-8859-13"}, {28605, "ISO-8859-15"}, {38598, "ISO-8859-8"},
    {50220, "ISO-2022-JP"}, {50221, "ISO-2022-JP"}, {50222, "ISO-2022-JP"}, {50225, "ISO-2022-KR"},
    {51932, "EUC-JP"},      {51936, "EUC-CN"},      {51949, "EUC-KR"},      {54936, "GB18030"},
    {65000, "UTF-7"},
};

bool IsUnicodeOnly(UINT number) {  // UTF-16 and UTF-32: not byte code pages for these functions
    return number == 1200 || number == 1201 || number == 12000 || number == 12001;
}

// Opens a trial descriptor and closes it at once. Only the direction from wchar_t to the code page
// is tried; a conversion opens its own descriptor and checks it again.
bool IconvKnows(const char* name) {
    iconv_t cd = iconv_open(name, "WCHAR_T");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(cd);
    return true;
}

// Turns a caller's code page number into a converter. On false the kind stays kInvalid and the
// callers report the code page as an invalid parameter.
bool Lookup(UINT number, CodePageInfo* cp) {
    // Placeholders are resolved before any comparison, so CP_ACP and 1252 take the same path
    // below.
    if (number == CP_ACP || number == CP_OEMCP || number == CP_THREAD_ACP) number = hs::format::kAnsiCodePage;
    if (number == CP_MACCP) number = 10000;
    cp->number = number;
    if (number == hs::format::kAnsiCodePage) {
        cp->kind = Kind::kAnsi;
        return true;
    }
    if (number == 28591) {
        cp->kind = Kind::kLatin1;
        return true;
    }
    if (number == CP_UTF8) {
        cp->kind = Kind::kUtf8;
        return true;
    }
    // Refused before the iconv names are tried, since iconv could well know such an encoding under
    // a "CP" name.
    if (IsUnicodeOnly(number)) return false;
    const char* name = nullptr;
    for (const auto& entry : kIconvNames) {
        if (entry.number == number) name = entry.name;
    }
    if (name) {
        std::snprintf(cp->iconvName, sizeof(cp->iconvName), "%s", name);
    } else {
        // For example, 1251 becomes "CP1251"; whether such a code page exists is left to iconv.
        std::snprintf(cp->iconvName, sizeof(cp->iconvName), "CP%u", number);
    }
    if (!IconvKnows(cp->iconvName)) return false;
    cp->kind = Kind::kIconv;
    return true;
}

// Code pages that take no flags at all (UTF-7, the ISO-2022 family, Symbol).
bool TakesNoFlags(UINT number) {
    return number == CP_UTF7 || number == 42 || (number >= 50220 && number <= 50229) ||
           (number >= 57002 && number <= 57011);
}

// Counts what the conversion produces and stores it while it fits; a size query stores nothing.
template <class T>
class Sink {
public:
    // A capacity of zero drops the pointer, which turns the sink into a pure counter. Callers
    // reject negative capacities first, because the cast to size_t would make them huge.
    Sink(T* out, int capacity)
        : out_(capacity > 0 ? out : nullptr), capacity_(static_cast<size_t>(capacity)) {}

    bool Put(T c) { return Put(&c, 1); }
    // Stores all n items or none, so a multibyte character is never cut. With capacity 4 and 3
    // bytes stored, a two-byte character is refused whole. While storing, count_ never passes
    // capacity_, so the subtraction cannot wrap.
    bool Put(const T* s, size_t n) {
        if (out_) {
            if (capacity_ - count_ < n) {
                full_ = true;
                return false;
            }
            std::memcpy(out_ + count_, s, n * sizeof(T));
        }
        count_ += n;
        return true;
    }
    bool full() const { return full_; }
    size_t count() const { return count_; }

private:
    T* out_;
    size_t capacity_;
    size_t count_ = 0;
    bool full_ = false;
};

// How a converter ended. Finish maps each value to the return value and last error that the API
// reports.
enum class Outcome { kDone, kInvalidInput, kFull, kFailed };

// ---- Bytes to WCHAR ----

// Ill-formed input becomes one U+FFFD per maximal ill-formed part, as Unicode recommends.
Outcome DecodeUtf8(const unsigned char* s, size_t n, bool strict, Sink<wchar_t>& sink) {
    size_t i = 0;
    while (i < n) {
        unsigned b = s[i];
        if (b < 0x80) {
            if (!sink.Put(static_cast<wchar_t>(b))) return Outcome::kFull;
            ++i;
            continue;
        }
        // need stays 0 for bytes that cannot start a character: stray continuation bytes, 0xC0,
        // 0xC1 and anything above 0xF4.
        int need = 0;
        uint32_t c = 0;
        // These bounds apply to the next continuation byte. Some lead bytes narrow them for the
        // second byte, and the loop widens them again afterwards.
        unsigned lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            c = b & 0x0F;
            // A smaller second byte would be an overlong form of a character that fits in two
            // bytes; 0xF0 below has the same rule for three.
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;  // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            c = b & 0x07;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
        }
        // Starting past the lead byte guarantees progress even when that byte is invalid.
        size_t j = i + 1;
        int got = 0;
        for (; need && got < need && j < n; ++got, ++j) {
            unsigned next = s[j];
            // The offending byte is not consumed, so it is looked at again as a possible start. E2
            // 82 41 gives one U+FFFD and then 'A'.
            if (next < lo || next > hi) break;
            lo = 0x80;
            hi = 0xBF;
            c = (c << 6) | (next & 0x3F);
        }
        // Also true when the input ends inside a character, since got then stays below need.
        if (need == 0 || got < need) {
            if (strict) return Outcome::kInvalidInput;
            if (!sink.Put(kReplacement)) return Outcome::kFull;
        } else if (!sink.Put(static_cast<wchar_t>(c))) {
            return Outcome::kFull;
        }
        i = j;
    }
    return Outcome::kDone;
}

// Owns one iconv descriptor. Copying is deleted because two owners would close the same descriptor
// twice.
class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok()) iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// Converts through a fixed chunk so that the sink alone decides on counting or storing. Each call
// opens its own descriptor, so no shift state carries over from an earlier conversion.
Outcome DecodeIconv(const CodePageInfo& cp, const char* s, size_t n, bool strict, Sink<wchar_t>& sink) {
    Iconv cd("WCHAR_T", cp.iconvName);
    if (!cd.ok()) return Outcome::kFailed;
    // iconv's signature wants a non-const pointer, though it only moves the pointer and does not
    // write to the input.
    char* in = const_cast<char*>(s);
    size_t inLeft = n;
    wchar_t chunk[256];
    while (inLeft > 0) {
        char* out = reinterpret_cast<char*>(chunk);
        size_t outLeft = sizeof(chunk);
        size_t r = iconv(cd.get(), &in, &inLeft, &out, &outLeft);
        // errno is read straight after the call, before anything else can change it.
        int error = r == static_cast<size_t>(-1) ? errno : 0;
        // What was converted before an error goes out first, so the replacement character lands in
        // its right place.
        if (!sink.Put(chunk, (sizeof(chunk) - outLeft) / sizeof(wchar_t))) return Outcome::kFull;
        // EILSEQ is an invalid sequence and EINVAL one cut off by the end of the input. iconv
        // leaves the pointer at its start, so skipping one byte resumes right behind it.
        if (error == EILSEQ || error == EINVAL) {
            if (strict) return Outcome::kInvalidInput;
            if (!sink.Put(kReplacement)) return Outcome::kFull;
            ++in;
            --inLeft;
        } else if (error && error != E2BIG) {
            return Outcome::kFailed;
        }
    }
    return Outcome::kDone;
}

// ---- WCHAR to bytes ----

Outcome EncodeUtf8(const wchar_t* s, size_t n, bool strict, Sink<char>& sink) {
    for (size_t i = 0; i < n; ++i) {
        auto c = static_cast<uint32_t>(s[i]);
        // Surrogate values and anything above U+10FFFF have no UTF-8 form. When not strict they
        // become U+FFFD, the bytes EF BF BD.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            if (strict) return Outcome::kInvalidInput;
            c = kReplacement;
        }
        char bytes[4];
        size_t k;
        if (c < 0x80) {
            bytes[0] = static_cast<char>(c);
            k = 1;
        } else if (c < 0x800) {
            // U+00E9 becomes C3 A9: the top five bits go into the lead byte, the low six into the
            // continuation byte.
            bytes[0] = static_cast<char>(0xC0 | (c >> 6));
            bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
            k = 2;
        } else if (c < 0x10000) {
            // U+20AC becomes E2 82 AC.
            bytes[0] = static_cast<char>(0xE0 | (c >> 12));
            bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
            k = 3;
        } else {
            bytes[0] = static_cast<char>(0xF0 | (c >> 18));
            bytes[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            bytes[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes[3] = static_cast<char>(0x80 | (c & 0x3F));
            k = 4;
        }
        if (!sink.Put(bytes, k)) return Outcome::kFull;
    }
    return Outcome::kDone;
}

// The counterpart of DecodeIconv, with a default character for what the code page lacks and a
// final flush. usedDefault is only ever set here, never cleared, so the caller must initialise it.
Outcome EncodeIconv(const CodePageInfo& cp, const wchar_t* s, size_t n, char defaultChar, bool* usedDefault,
                    Sink<char>& sink) {
    Iconv cd(cp.iconvName, "WCHAR_T");
    if (!cd.ok()) return Outcome::kFailed;
    char* in = reinterpret_cast<char*>(const_cast<wchar_t*>(s));
    // iconv counts bytes, so the length is scaled here and a skipped character below costs
    // sizeof(wchar_t).
    size_t inLeft = n * sizeof(wchar_t);
    char chunk[512];
    // Runs once more after the input is used up. Stateful encodings such as ISO-2022-JP may need
    // closing bytes to return to their initial state, and these count towards the result.
    for (bool flushed = false; !flushed;) {
        char* out = chunk;
        size_t outLeft = sizeof(chunk);
        size_t r;
        if (inLeft > 0) {
            r = iconv(cd.get(), &in, &inLeft, &out, &outLeft);
        } else {
            r = iconv(cd.get(), nullptr, nullptr, &out, &outLeft);  // back to the initial shift state
            // If the closing bytes do not fit in the chunk, flushed stays false and the call is
            // repeated with an empty one.
            flushed = r != static_cast<size_t>(-1);
        }
        int error = r == static_cast<size_t>(-1) ? errno : 0;
        if (!sink.Put(chunk, sizeof(chunk) - outLeft)) return Outcome::kFull;
        if (error == EILSEQ || error == EINVAL) {
            // Guards the subtraction below: with less than one whole character left, which
            // includes an error while flushing, inLeft would wrap.
            if (inLeft < sizeof(wchar_t)) return Outcome::kFailed;
            *usedDefault = true;
            if (!sink.Put(defaultChar)) return Outcome::kFull;
            in += sizeof(wchar_t);
            inLeft -= sizeof(wchar_t);
        } else if (error && error != E2BIG) {
            return Outcome::kFailed;
        }
    }
    return Outcome::kDone;
}

// Zero is the failure value of both API functions, always paired with a last error. A success
// leaves the last error untouched.
int Finish(Outcome outcome, size_t count) {
    switch (outcome) {
        case Outcome::kDone:
            // A size query can count past INT_MAX, since UTF-8 needs up to four bytes per
            // character; such a count cannot be returned as an int.
            if (count <= INT_MAX) return static_cast<int>(count);
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        case Outcome::kFull:
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        case Outcome::kInvalidInput:
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return 0;
        case Outcome::kFailed:
            break;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

int Fail(DWORD error) {
    SetLastError(error);
    return 0;
}

}  // namespace

extern "C" {

UINT GetACP(void) {
    return hs::format::kAnsiCodePage;
}
UINT GetOEMCP(void) {
    return hs::format::kAnsiCodePage;
}

BOOL IsValidCodePage(UINT CodePage) {
    // Must come before Lookup, which would resolve these placeholders and accept them.
    if (CodePage <= CP_THREAD_ACP) return FALSE;  // placeholders, not code pages
    // Valid as code pages, although Lookup refuses them and both conversion functions therefore
    // fail on them.
    if (IsUnicodeOnly(CodePage)) return TRUE;
    CodePageInfo cp;
    return Lookup(CodePage, &cp) ? TRUE : FALSE;
}

// Checks arguments, then the code page, then flags, so the first failing group decides the last
// error. Only then does it convert. A capacity of zero asks for the needed size without writing.
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar) {
    // -1 is the only negative length allowed, and an empty input is an error. Equal input and
    // output pointers are refused only when something would be written.
    if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (cchWideChar > 0 && !lpWideCharStr) ||
        (cchWideChar > 0 &&
         static_cast<const void*>(lpMultiByteStr) == static_cast<const void*>(lpWideCharStr))) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    CodePageInfo cp;
    if (!Lookup(CodePage, &cp)) return Fail(ERROR_INVALID_PARAMETER);
    const DWORD known = MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS;
    if ((dwFlags & ~known) || ((dwFlags & MB_PRECOMPOSED) && (dwFlags & MB_COMPOSITE))) {
        return Fail(ERROR_INVALID_FLAGS);
    }
    // Stricter than the general check above: for UTF-8 and GB18030 even MB_PRECOMPOSED is refused.
    if ((cp.kind == Kind::kUtf8 || cp.number == 54936) && (dwFlags & ~MB_ERR_INVALID_CHARS)) {
        return Fail(ERROR_INVALID_FLAGS);
    }
    if (TakesNoFlags(cp.number) && dwFlags) return Fail(ERROR_INVALID_FLAGS);

    // With -1 the terminator is counted and converted too, so "abc" yields 4. An explicit length
    // converts just that many bytes and adds no terminator.
    size_t n = cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
    bool strict = (dwFlags & MB_ERR_INVALID_CHARS) != 0;
    auto* bytes = reinterpret_cast<const unsigned char*>(lpMultiByteStr);
    Sink<wchar_t> sink(lpWideCharStr, cchWideChar);
    Outcome outcome = Outcome::kDone;
    switch (cp.kind) {
        // The strict flag has no effect for the two single-byte pages, where each byte maps to a
        // character.
        case Kind::kAnsi:
            for (size_t i = 0; i < n && outcome == Outcome::kDone; ++i) {
                if (!sink.Put(hs::format::AnsiToWide(bytes[i]))) outcome = Outcome::kFull;
            }
            break;
        case Kind::kLatin1:
            for (size_t i = 0; i < n && outcome == Outcome::kDone; ++i) {
                if (!sink.Put(static_cast<wchar_t>(bytes[i]))) outcome = Outcome::kFull;
            }
            break;
        case Kind::kUtf8:
            outcome = DecodeUtf8(bytes, n, strict, sink);
            break;
        case Kind::kIconv:
            outcome = DecodeIconv(cp, lpMultiByteStr, n, strict, sink);
            break;
        case Kind::kInvalid:
            outcome = Outcome::kFailed;
            break;
    }
    return Finish(outcome, sink.count());
}

// Follows the same order of checks as MultiByteToWideChar, with the flags allowed depending on the
// code page.
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                        LPBOOL lpUsedDefaultChar) {
    if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && !lpMultiByteStr) ||
        (cbMultiByte > 0 &&
         static_cast<const void*>(lpMultiByteStr) == static_cast<const void*>(lpWideCharStr))) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    CodePageInfo cp;
    if (!Lookup(CodePage, &cp)) return Fail(ERROR_INVALID_PARAMETER);
    bool unicode = cp.kind == Kind::kUtf8 || cp.number == CP_UTF7;
    // UTF-8 and UTF-7 can represent every character, so asking for a default character, or whether
    // one was used, is an error.
    if (unicode && (lpDefaultChar || lpUsedDefaultChar)) return Fail(ERROR_INVALID_PARAMETER);
    if (cp.kind == Kind::kUtf8) {
        if (dwFlags & ~WC_ERR_INVALID_CHARS) return Fail(ERROR_INVALID_FLAGS);
    } else if (TakesNoFlags(cp.number)) {
        if (dwFlags) return Fail(ERROR_INVALID_FLAGS);
    } else {
        const DWORD known =
            WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_NO_BEST_FIT_CHARS;
        if (dwFlags & ~known) return Fail(ERROR_INVALID_FLAGS);
    }

    size_t n = cchWideChar == -1 ? std::wcslen(lpWideCharStr) + 1 : static_cast<size_t>(cchWideChar);
    char defaultChar = lpDefaultChar ? *lpDefaultChar : '?';
    bool usedDefault = false;
    Sink<char> sink(lpMultiByteStr, cbMultiByte);
    Outcome outcome = Outcome::kDone;
    switch (cp.kind) {
        case Kind::kAnsi:
        case Kind::kLatin1:
            for (size_t i = 0; i < n && outcome == Outcome::kDone; ++i) {
                wchar_t c = lpWideCharStr[i];
                int b = cp.kind == Kind::kAnsi
                            ? hs::format::WideToAnsi(c)
                            : (static_cast<uint32_t>(c) <= 0xFF ? static_cast<int>(c) : -1);
                // Both single-byte pages signal a missing character with -1. It costs one default
                // byte, so the output length equals the input length.
                if (b < 0) {
                    usedDefault = true;
                    b = static_cast<unsigned char>(defaultChar);
                }
                if (!sink.Put(static_cast<char>(b))) outcome = Outcome::kFull;
            }
            break;
        case Kind::kUtf8:
            outcome = EncodeUtf8(lpWideCharStr, n, (dwFlags & WC_ERR_INVALID_CHARS) != 0, sink);
            break;
        case Kind::kIconv:
            outcome = EncodeIconv(cp, lpWideCharStr, n, defaultChar, &usedDefault, sink);
            break;
        case Kind::kInvalid:
            outcome = Outcome::kFailed;
            break;
    }
    // Also written when the buffer was too small, with what was seen up to then; the argument
    // errors above return before touching it.
    if (lpUsedDefaultChar) *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
    return Finish(outcome, sink.count());
}

}  // extern "C"
