/*
 * Converts mail bytes to wide text and back to UTF-8, choosing a code page when the declared one
 * may be wrong. The conversions share one pattern: measure with a null output, check the size,
 * allocate, convert, terminate. For the UTF-7, UTF-8, ANSI and OEM pages a strict test comes in
 * between and may replace the page by another that fits. Raw results are new[] buffers that pass
 * to the caller, while the CStr variants append and free their buffer themselves. The HTML
 * conversion ties the parts together: it finds a charset name in the markup, maps it to a code
 * page, widens the bytes and writes them as UTF-8.
 */
#include "data/code_page.h"

#include <cstring>
#include <new>
#include <string>

#include "data/email_log.h"
#include "data/mail_message.h"
#include "handset/mlang.h"

namespace {

// Tried in this order when the declared code page does not fit.
constexpr UINT kCandidates[] = {CP_ACP, CP_UTF8, CP_UTF7, CP_OEMCP};

// Pairs a charset name with its code page; several names may differ only in case or share a
// spelling, so the order of the rows matters.
struct CharsetRow {
    UINT codePage;
    const char* name;
};

// Searched front to back; the first row whose name matches wins, so duplicates further down
// ("euc-jp", the second "iso-2022-jp") are never reached.
constexpr CharsetRow kCharsets[] = {
    {21866, "koi8-u"},
    {20866, "koi8-r"},
    {37, "IBM037"},
    {437, "IBM437"},
    {500, "IBM500"},
    {708, "ASMO-708"},
    {720, "DOS-720"},
    {737, "ibm737"},
    {775, "ibm775"},
    {850, "ibm850"},
    {852, "ibm852"},
    {855, "IBM855"},
    {857, "ibm857"},
    {858, "IBM00858"},
    {860, "IBM860"},
    {861, "ibm861"},
    {862, "DOS-862"},
    {863, "IBM863"},
    {864, "IBM864"},
    {865, "IBM865"},
    {866, "cp866"},
    {869, "ibm869"},
    {870, "IBM870"},
    {874, "windows-874"},
    {875, "cp875"},
    {932, "shift_jis"},
    {936, "gb2312"},
    {949, "ks_c_5601-1987"},
    {950, "big5"},
    {1026, "IBM1026"},
    {1047, "IBM01047"},
    {1140, "IBM01140"},
    {1141, "IBM01141"},
    {1142, "IBM01142"},
    {1143, "IBM01143"},
    {1144, "IBM01144"},
    {1145, "IBM01145"},
    {1146, "IBM01146"},
    {1147, "IBM01147"},
    {1148, "IBM01148"},
    {1149, "IBM01149"},
    {1200, "utf-16"},
    {1201, "unicodeFFFE"},
    {1250, "windows-1250"},
    {1251, "windows-1251"},
    {1252, "Windows-1252"},
    {1253, "windows-1253"},
    {1254, "windows-1254"},
    {1255, "windows-1255"},
    {1256, "windows-1256"},
    {1257, "windows-1257"},
    {1258, "windows-1258"},
    {1361, "Johab"},
    {10000, "macintosh"},
    {10001, "x-mac-japanese"},
    {10002, "x-mac-chinesetrad"},
    {10003, "x-mac-korean"},
    {10004, "x-mac-arabic"},
    {10005, "x-mac-hebrew"},
    {10006, "x-mac-greek"},
    {10007, "x-mac-cyrillic"},
    {10008, "x-mac-chinesesimp"},
    {10010, "x-mac-romanian"},
    {10017, "x-mac-ukrainian"},
    {10021, "x-mac-thai"},
    {10029, "x-mac-ce"},
    {10079, "x-mac-icelandic"},
    {10081, "x-mac-turkish"},
    {10082, "x-mac-croatian"},
    {20000, "x-Chinese-CNS"},
    {20001, "x-cp20001"},
    {20002, "x-Chinese-Eten"},
    {20003, "x-cp20003"},
    {20004, "x-cp20004"},
    {20005, "x-cp20005"},
    {20105, "x-IA5"},
    {20106, "x-IA5-German"},
    {20107, "x-IA5-Swedish"},
    {20108, "x-IA5-Norwegian"},
    {20127, "us-ascii"},
    {20261, "x-cp20261"},
    {20269, "x-cp20269"},
    {20273, "IBM273"},
    {20277, "IBM277"},
    {20278, "IBM278"},
    {20280, "IBM280"},
    {20284, "IBM284"},
    {20285, "IBM285"},
    {20290, "IBM290"},
    {20297, "IBM297"},
    {20420, "IBM420"},
    {20423, "IBM423"},
    {20424, "IBM424"},
    {20833, "x-EBCDIC-KoreanExtended"},
    {20838, "IBM-Thai"},
    {20871, "IBM871"},
    {20880, "IBM880"},
    {20905, "IBM905"},
    {20924, "IBM00924"},
    {20932, "EUC-JP"},
    {20936, "x-cp20936"},
    {20949, "x-cp20949"},
    {21025, "cp1025"},
    {28591, "iso-8859-1"},
    {28592, "iso-8859-2"},
    {28593, "iso-8859-3"},
    {28594, "iso-8859-4"},
    {28595, "iso-8859-5"},
    {28596, "iso-8859-6"},
    {28597, "iso-8859-7"},
    {28598, "iso-8859-8"},
    {28599, "iso-8859-9"},
    {28603, "iso-8859-13"},
    {28605, "iso-8859-15"},
    {29001, "x-Europa"},
    {38598, "iso-8859-8-i"},
    {50220, "iso-2022-jp"},
    {50221, "csISO2022JP"},
    {50222, "iso-2022-jp"},
    {50225, "iso-2022-kr"},
    {50227, "x-cp50227"},
    {51932, "euc-jp"},
    {51936, "EUC-CN"},
    {51949, "euc-kr"},
    {52936, "hz-gb-2312"},
    {54936, "GB18030"},
    {57002, "x-iscii-de"},
    {57003, "x-iscii-be"},
    {57004, "x-iscii-ta"},
    {57005, "x-iscii-te"},
    {57006, "x-iscii-as"},
    {57007, "x-iscii-or"},
    {57008, "x-iscii-ka"},
    {57009, "x-iscii-ma"},
    {57010, "x-iscii-gu"},
    {57011, "x-iscii-pa"},
    {65000, "utf-7"},
    {65001, "utf-8"},
    {65005, "utf-32"},
    {65006, "utf-32BE"},
};
// Stops the build when a row is added or lost without this count being changed as well.
static_assert(sizeof(kCharsets) / sizeof(kCharsets[0]) == 140);

// Changes ASCII letters only and ignores the locale, so bytes from 0x80 up pass through and a
// lowered copy keeps its length and offsets.
char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// The loop stops at the shorter string's end, and the last comparison is true only if both ended
// there: "UTF-8" equals "utf-8", but "utf" does not.
bool EqualsIgnoreCaseAscii(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (LowerAscii(*a) != LowerAscii(*b)) return false;
    }
    return *a == *b;
}

// Appends up to the text's first NUL; a failed allocation leaves the string as it was.
bool AppendWide(CStr& text, const wchar_t* tail) {
    // The joined copy is built completely before the assignment, which is why a failed allocation
    // cannot leave half a result behind.
    try {
        std::wstring joined;
        if (!text.IsNull()) joined = text.GetBuffer();
        joined += tail;
        return text.Assign(joined.c_str()) != FALSE;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// A zeroed block of size + 2 characters; a size that would overflow asks for everything and fails.
wchar_t* NewWideBlock(int size) {
    size_t n = size_t(size) + 2;
    if (n > SIZE_MAX / sizeof(wchar_t)) n = SIZE_MAX / sizeof(wchar_t);
    return new (std::nothrow) wchar_t[n]();
}

}  // namespace

// Tells whether the bytes decode in the code page without any invalid sequence. Nothing is
// converted; the verdict rests on the measured size and the last error.
int CheckData(const char* bytes, int count, UINT codePage, int expected) {
    EmailLogWrite(L"CheckData+(%x, %x)", codePage, expected);
    // A successful call need not reset the last error, so an old value could otherwise be taken
    // for a failure of this one.
    SetLastError(ERROR_SUCCESS);
    // The strict flag makes an invalid sequence fail; without it the call would replace or drop
    // the bad bytes and still report a size.
    int size = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, count, nullptr, 0);
    // Read before the next log call, which could change it.
    DWORD error = GetLastError();
    EmailLogWrite(L"CheckData-(%x, %d)", size, error);
    if (size == 0) return 0;
    switch (error) {
        case ERROR_INSUFFICIENT_BUFFER:
        case ERROR_INVALID_FLAGS:
        case ERROR_INVALID_PARAMETER:
        case ERROR_NO_UNICODE_TRANSLATION:
            return 0;
        default:
            return 1;
    }
}

// Keeps the given code page if it passes the strict test, else takes the first candidate that
// does. In the first case the wide count is not recomputed, so the caller must already have
// measured it for that page.
int FindRightCodePage(const char* bytes, int count, UINT* codePage, int* wideCount) {
    EmailLogWrite(L"FindRightCodePage+(%x, %x, %d, %d)", bytes, count, *codePage, *wideCount);
    if (bytes == nullptr || count == 0) return 0;
    if (CheckData(bytes, count, *codePage, *wideCount)) {
        EmailLogWrite(L"FindRightCodePage-1(%x, %x, %x, %x)", bytes, count, *codePage, *wideCount);
        return 1;
    }
    // The first fit wins. As the ANSI page comes before UTF-8, bytes that fit both are read as
    // ANSI when neither was the given page.
    for (int i = 0; i < int(sizeof(kCandidates) / sizeof(kCandidates[0])); ++i) {
        UINT candidate = kCandidates[i];
        if (candidate == *codePage) continue;
        // The size is measured with the same lenient flags the later conversion uses, so it is the
        // right size for the caller's buffer.
        int size = MultiByteToWideChar(candidate, 0, bytes, count, nullptr, 0);
        if (size != 0 && CheckData(bytes, count, candidate, size)) {
            *codePage = candidate;
            *wideCount = size;
            EmailLogWrite(L"FindRightCodePage-2(%x, %x, %x)", i, candidate, size);
            return 1;
        }
    }
    EmailLogWrite(L"FindRightCodePage-3(%x, %x)", bytes, count);
    return 0;
}

// On success the caller owns the buffer and must free it with delete[]; on failure *wide is not
// touched. The page finally used is not reported back, since the parameter is a copy.
int CodePageToWide(UINT codePage, const char* bytes, int count, wchar_t** wide) {
    EmailLogWrite(L"WideCharToMultiByte+Code(%d)(%x, %x)", codePage, count, bytes);
    if (bytes == nullptr || count == 0) return 0;
    int size = MultiByteToWideChar(codePage, 0, bytes, count, nullptr, 0);
    // Only these four pages are tested strictly and may be exchanged. With UTF-8 declared, the
    // bytes "caf\xE9" fail the strict test, as 0xE9 opens a sequence that never comes, and the
    // candidates are tried. Other pages are converted leniently as declared.
    if (codePage == CP_UTF7 || codePage == CP_UTF8 || codePage == CP_ACP || codePage == CP_OEMCP) {
        if (!FindRightCodePage(bytes, count, &codePage, &size)) {
            EmailLogWrite(L"WideCharToMultiByte-FindRightCodePage(0)");
            return 0;
        }
    }
    if (size <= 0) {
        EmailLogWrite(L"WideCharToMultiByte-Code(0, len=%d)", size);
        return 0;
    }
    wchar_t* block = NewWideBlock(size);
    if (block == nullptr) {
        EmailLogWrite(L"WideCharToMultiByte-Code(0, wide=%x)", block);
        return 0;
    }
    *wide = block;
    int produced = MultiByteToWideChar(codePage, 0, bytes, count, block, size);
    // The terminator goes behind what was really written, and the index is held within the block,
    // which has two characters more than size.
    block[(produced < 0 || produced > size) ? size : produced] = L'\0';
    EmailLogWrite(L"WideCharToMultiByte-Code(%d)", produced);
    return 1;
}

int WideToUtf8(const wchar_t* wide, int count, char** utf8, int* utf8Count) {
    EmailLogWrite(L"WideCharToMultiByte+(%x, %x)", wide, count);
    if (wide == nullptr || count == 0) return 0;
    // Cleared so that the error read below belongs to the measuring call.
    SetLastError(ERROR_SUCCESS);
    int size = WideCharToMultiByte(CP_UTF8, 0, wide, count, nullptr, 0, nullptr, nullptr);
    if (size < 1) {
        EmailLogWrite(L"WideCharToMultiByte-(0, len=%d)", size);
        return 0;
    }
    DWORD error = GetLastError();
    if (error == ERROR_INVALID_FLAGS || error == ERROR_INVALID_PARAMETER) {
        EmailLogWrite(L"WideCharToMultiByte-(0, last=%d)", error);
        return 0;
    }
    // Two spare bytes: the conversion may use size + 1, and the terminator still fits at index
    // size + 1.
    char* block = new (std::nothrow) char[size_t(size) + 2]();
    if (block == nullptr) {
        EmailLogWrite(L"WideCharToMultiByte-(0, multi=%x)", block);
        return 0;
    }
    int produced = WideCharToMultiByte(CP_UTF8, 0, wide, count, block, size + 1, nullptr, nullptr);
    if (produced < 0 || produced > size + 1) produced = size;
    block[produced] = '\0';
    *utf8 = block;
    *utf8Count = produced;
    EmailLogWrite(L"WideCharToMultiByte-(1)");
    return 1;
}

// Success adds to what the string held, but failure empties it, earlier text included. A caller
// that collects several parts must be ready for that.
int CodePageMultiByteToWideChar(UINT codePage, const char* bytes, int count, CStr& text) {
    EmailLogWrite(L"CodePageMultiByteToWideChar+CodeStr(%d)(%x)", codePage, count);
    wchar_t* wide = nullptr;
    if (CodePageToWide(codePage, bytes, count, &wide)) {
        bool appended = AppendWide(text, wide);
        delete[] wide;
        if (appended) {
            EmailLogWrite(L"CodePageMultiByteToWideChar-CodeStr(1)");
            return 1;
        }
    }
    text.Assign(L"");
    EmailLogWrite(L"CodePageMultiByteToWideChar-CodeStr");
    return 0;
}

// Trusted bytes skip the strict test and are converted leniently as UTF-8. An empty input and a
// failed allocation return 0 and leave the string alone, whereas bytes that fit no code page, or
// measure 0, empty it.
int UTF8ToWideStr(const char* bytes, int count, CStr& text, BOOL trusted) {
    if (count == 0) return 0;
    UINT codePage = CP_UTF8;
    int size = MultiByteToWideChar(codePage, 0, bytes, count, nullptr, 0);
    if (!trusted && !FindRightCodePage(bytes, count, &codePage, &size)) {
        text.Assign(L"");
        EmailLogWrite(L"UTF8ToWideStr-FindRightCodePage(0, wstr=0)");
        return 0;
    }
    if (size <= 0) {
        text.Assign(L"");
        EmailLogWrite(L"UTF8ToWideStr-(0, wstr=0)");
        return 0;
    }
    wchar_t* block = NewWideBlock(size);
    if (block == nullptr) {
        EmailLogWrite(L"UTF8ToWideStr-(0, wide=0)");
        return 0;
    }
    // No terminator is written here: the block is zeroed and longer than size, so the text is
    // already terminated.
    MultiByteToWideChar(codePage, 0, bytes, count, block, size);
    bool appended = AppendWide(text, block);
    delete[] block;
    if (!appended) {
        EmailLogWrite(L"UTF8ToWideStr-(0, wide=0)");
        return 0;
    }
    return 1;
}

// Asks the system's MLang object for the code page and answers 0 if any step fails. COM must be
// initialized on the calling thread, or the object cannot be created and the answer is 0 as well.
UINT CharsetToCodePageMLang(const char* charset) {
    if (charset == nullptr) return 0;
    UINT codePage = 0;
    IMultiLanguage* mlang = nullptr;
    if (FAILED(CoCreateInstance(CLSID_CMultiLanguage, nullptr, CLSCTX_INPROC_SERVER, IID_IMultiLanguage,
                                reinterpret_cast<void**>(&mlang))) ||
        mlang == nullptr) {
        return 0;
    }
    // A length of -1 makes the size include the terminator, so the buffer needs no extra
    // character.
    int size = MultiByteToWideChar(CP_ACP, 0, charset, -1, nullptr, 0);
    wchar_t* wide = size > 0 ? new (std::nothrow) wchar_t[size_t(size)]() : nullptr;
    if (wide != nullptr && MultiByteToWideChar(CP_ACP, 0, charset, -1, wide, size) > 0) {
        BSTR name = SysAllocString(wide);
        if (name != nullptr) {
            MIMECSETINFO info = {};
            if (SUCCEEDED(mlang->GetCharsetInfo(name, &info))) codePage = info.uiCodePage;
            SysFreeString(name);
        }
    }
    delete[] wide;
    mlang->Release();
    return codePage;
}

// Compares whole names without regard to ASCII case: "UTF-8" gives 65001. A null or unlisted name
// gives the caller's default.
UINT LookupCharsetCodePage(const char* charset, UINT defaultCodePage) {
    if (charset == nullptr) return defaultCodePage;
    for (const CharsetRow& row : kCharsets) {
        if (EqualsIgnoreCaseAscii(charset, row.name)) return row.codePage;
    }
    return defaultCodePage;
}

// Reads the length from the top bits of the lead byte: 0xE2 is 1110 0010, so 3. A continuation
// byte (0x80 to 0xBF) or 0xF8 and above gives 0. This looks at the pattern only; 0xC0 passes here
// and is refused by the decoder.
int Utf8SequenceLength(unsigned char lead) {
    if ((lead & 0x80) == 0x00) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

bool IsValidCodePoint(UINT32 codePoint) {
    if (codePoint > 0x10FFFF) return false;
    UINT32 low = codePoint & 0xFFFF;
    if (low >= 0xD800 && low <= 0xDFFF) return false;
    return codePoint != 0xFFFE && codePoint != 0xFFFF;
}

bool DecodeUtf8Char(const unsigned char** pos, const unsigned char* end, UINT32* codePoint) {
    const unsigned char* p = *pos;
    if (p >= end) return false;
    int length = Utf8SequenceLength(*p);
    // A sequence cut off by the end of the input is refused before any byte behind the end is
    // read.
    if (length == 0 || end - p < length) return false;
    static constexpr unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    // The smallest value that needs each length. C0 80 decodes to 0, below 0x80 for two bytes, so
    // such an overlong form is refused.
    static constexpr UINT32 kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    UINT32 value = p[0] & kLeadMask[length];
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return false;
        // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        value = (value << 6) | (p[i] & 0x3F);
    }
    if (!IsValidCodePoint(value) || value < kShortest[length]) return false;
    *codePoint = value;
    *pos = p + length;
    return true;
}

// Null or empty input counts as valid. Each decoded sequence moves pos by at least one byte, so
// the loop ends.
int IsValidUtf8(const char* bytes, int count) {
    if (bytes == nullptr || count <= 0) return 1;
    const unsigned char* pos = reinterpret_cast<const unsigned char*>(bytes);
    const unsigned char* end = pos + count;
    while (pos < end) {
        UINT32 codePoint;
        if (!DecodeUtf8Char(&pos, end, &codePoint)) return 0;
    }
    return 1;
}

// Returns 1 in two cases: with a new[] buffer in *utf8 that the caller must free, or with *utf8
// null when the bytes could not be decoded. The caller has to test the pointer as well as the
// result.
int MailMessage::ConvertHTMLToUtf8(const char* html, int count, char** utf8, int* utf8Count) {
    EmailLogWrite(L"MailMessage::ConvertHTMLToUtf8+(%d, %x)", count, html);
    if (html == nullptr || count <= 0) return 0;
    char* copy = nullptr;
    wchar_t* wide = nullptr;
    int result = 0;
    try {
        // The search needs a terminated, lower-case copy, as strstr respects case; the zeroed
        // extra bytes terminate it. The conversion below still works on the original bytes.
        copy = new char[size_t(count) + 2]();
        for (int i = 0; i < count; ++i) copy[i] = LowerAscii(html[i]);
        // Takes the first "charset", the next "=" and the next quote after that, as in
        // content="text/html; charset=iso-8859-1", where the name is the 10 characters between "="
        // and the closing quote.
        const char* charset = std::strstr(copy, "charset");
        const char* equals = charset ? std::strchr(charset, '=') : nullptr;
        const char* quote = equals ? std::strchr(equals, '"') : nullptr;
        if (charset == nullptr) {
            EmailLogWrite(L"MailMessage::ConvertHTMLToUtf8-(0,pTmp1==0)");
        } else if (equals == nullptr) {
            EmailLogWrite(L"MailMessage::ConvertHTMLToUtf8-(0,pTmp2==0)");
        } else if (quote == nullptr) {
            EmailLogWrite(L"MailMessage::ConvertHTMLToUtf8-(0,pTmp3==0)");
        } else if (quote - equals - 1 < 1 || quote - equals - 1 > 62) {
            EmailLogWrite(L"MailMessage::ConvertHTMLToUtf8-(0,pTmp=%x,%x)", equals, quote);
        } else {
            // The accepted 1 to 62 characters leave room in the zeroed array for a terminator.
            char name[64] = {};
            std::memcpy(name, equals + 1, size_t(quote - equals - 1));
            // The table has the last word; the MLang answer only serves as its default. MLang is
            // asked every time, since arguments are evaluated before the call.
            UINT codePage = LookupCharsetCodePage(name, CharsetToCodePageMLang(name));
            // 0 means that neither source knew the name, and 1200 is UTF-16, which the multi-byte
            // conversion does not accept as a code page.
            if (codePage == 0 || codePage == 1200) {
                EmailLogWrite(L"MailMessage::ConvertHTMLToUtf8-(0,iCP=%d)", codePage);
            } else if (!IsValidCodePage(codePage)) {
                EmailLogWrite(L"MailMessage::ConvertHTMLToUtf8-(0,iCP=%d=0)", codePage);
            } else if (!CodePageToWide(codePage, html, count, &wide)) {
                // The declared code page cannot read it: the caller keeps its own bytes.
                *utf8 = nullptr;
                result = 1;
                EmailLogWrite(L"MailMessage::ConvertHTMLToUtf8-(1,iCP=%d)", codePage);
            } else if (WideToUtf8(wide, int(wcslen(wide)), utf8, utf8Count)) {
                result = 1;
                EmailLogWrite(L"MailMessage::ConvertHTMLToUtf8-(1,iCP=%d)", codePage);
            }
        }
    } catch (...) {
        EmailLogWrite(L"MailMessage::ConvertHTMLToUtf8-(excep=0)");
        result = 0;
    }
    // Every path comes through here, also after an exception; both pointers start as null, which
    // delete[] accepts.
    delete[] copy;
    delete[] wide;
    return result;
}
