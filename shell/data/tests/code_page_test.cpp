/*
 * Pins down how charset names and raw bytes become code pages, wide text and UTF-8, including what
 * happens to the output arguments on failure. Most tests run a table of cases through one function
 * and print the failing input. Converters that return a buffer through a pointer allocate it with
 * new[], so the tests free it with delete[]. The MLang test starts COM on its own thread and stops
 * it again at the end.
 */
#include "data/code_page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "data/mail_message.h"

namespace {

// The length is passed separately from the bytes, so a case can end in the middle of a sequence
// and the checker must not read past it.
TEST(CodePageTest, IsValidUtf8RefusesIllFormedSequences) {
    struct Case {
        const char* bytes;
        int count;
        int valid;
    };
    // A code point must use its shortest form: E0 80 AF decodes to 0x2F, which the single byte 2F
    // already encodes, so it is refused. F4 90 80 80 decodes to 0x110000, one above the last code
    // point.
    const Case cases[] = {
        {"\xE2\x82\xAC", 3, 1},      // the euro sign
        {"plain", 5, 1},             //
        {"", 0, 1},                  // empty range
        {"\xC0\x80", 2, 0},          // overlong NUL
        {"\xE0\x80\xAF", 3, 0},      // overlong slash
        {"\xED\xA0\x80", 3, 0},      // surrogate
        {"\xEF\xBF\xBE", 3, 0},      // U+FFFE
        {"\xF0\x9D\xA0\x80", 4, 0},  // U+1D800: low half looks like a surrogate
        {"\xF4\x90\x80\x80", 4, 0},  // beyond U+10FFFF
        {"ab\xE2", 3, 0},            // lead byte at the very end
        {"\xE2\x82", 2, 0},          // truncated sequence
        {"\xC3\x28", 2, 0},          // continuation byte missing
        {"\x80", 1, 0},              // stray continuation byte
        {"\xF0\x9F\x98\x80", 4, 1},  // U+1F600
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidUtf8(c.bytes, c.count), c.valid)
            << testing::PrintToString(std::string(c.bytes, c.count));
    }
    // A null pointer counts as valid even with a length of 4, so callers get no error from it
    // here.
    EXPECT_EQ(IsValidUtf8(nullptr, 4), 1);
}

TEST(CodePageTest, LookupTakesTheFirstMatchingRowIgnoringCase) {
    struct Case {
        const char* name;
        UINT codePage;
    };
    // 4242 is a fallback that no row returns, so getting it back proves that nothing matched. The
    // row for utf-8x shows that the whole name has to match, not just its beginning.
    const Case cases[] = {
        {"UTF-8", 65001},   {"utf-32", 65005},     {"utf-32be", 65006},
        {"EUC-JP", 20932},  {"euc-jp", 20932},     {"ISO-2022-JP", 50220},
        {"koi8-r", 20866},  {"Iso-8859-1", 28591}, {"windows-1252", 1252},
        {"SHIFT_JIS", 932}, {"no-such-set", 4242}, {"utf-8x", 4242},
        {"", 4242},
    };
    for (const Case& c : cases) EXPECT_EQ(LookupCharsetCodePage(c.name, 4242), c.codePage) << c.name;
    // A null name gives the fallback too, here 7.
    EXPECT_EQ(LookupCharsetCodePage(nullptr, 7), 7u);
}

TEST(CodePageTest, FindRightCodePageKeepsAFittingPageAndTriesTheOthersInOrder) {
    UINT codePage = CP_UTF8;
    // The 99 is a marker: when the given page already fits, the wide count is not written, so it
    // must still be 99 after the first call.
    int wide = 99;
    ASSERT_EQ(FindRightCodePage("\xE2\x82\xAC", 3, &codePage, &wide), 1);
    EXPECT_EQ(codePage, UINT(CP_UTF8));
    EXPECT_EQ(wide, 99);

    // Not UTF-8: the system ANSI code page comes first and reads any byte.
    codePage = CP_UTF8;
    // E9 opens a three-byte UTF-8 sequence, but the text ends there, so the UTF-8 check fails and
    // the next candidate is taken. Now the wide count is written: four bytes give four characters.
    ASSERT_EQ(FindRightCodePage("caf\xE9", 4, &codePage, &wide), 1);
    EXPECT_EQ(codePage, UINT(CP_ACP));
    EXPECT_EQ(wide, 4);

    // A null or empty input answers 0 and must leave both the page and the count as the caller set
    // them.
    codePage = 1252;
    wide = 5;
    EXPECT_EQ(FindRightCodePage(nullptr, 3, &codePage, &wide), 0);
    EXPECT_EQ(FindRightCodePage("abc", 0, &codePage, &wide), 0);
    EXPECT_EQ(codePage, 1252u);
    EXPECT_EQ(wide, 5);
}

TEST(CodePageTest, CodePageToWideTerminatesAndDetectsOnlyForGenericPages) {
    struct Case {
        UINT codePage;
        std::string bytes;
        std::wstring text;
    };
    // The same three bytes E2 82 AC appear twice: read as 1252 they become three characters, read
    // as UTF-8 they become the one euro sign.
    const Case cases[] = {
        {1252, "caf\xE9", L"caf\u00E9"},
        {1252, "\xE2\x82\xAC", L"\u00E2\u201A\u00AC"},  // no detection for a named page
        {CP_UTF8, "\xE2\x82\xAC", L"\u20AC"},
        {CP_UTF8, "caf\xE9", L"caf\u00E9"},    // not UTF-8: read in the ANSI page
        {20866, "\xE1\xC2", L"\u0410\u0431"},  // KOI8-R
    };
    for (const Case& c : cases) {
        wchar_t* wide = nullptr;
        ASSERT_EQ(CodePageToWide(c.codePage, c.bytes.data(), int(c.bytes.size()), &wide), 1) << c.codePage;
        ASSERT_NE(wide, nullptr);
        // Building a wstring from the bare pointer reads up to the terminator, so this also checks
        // that the converter wrote one.
        EXPECT_EQ(std::wstring(wide), c.text) << c.codePage;
        delete[] wide;
    }
    wchar_t* wide = nullptr;
    EXPECT_EQ(CodePageToWide(1252, nullptr, 3, &wide), 0);
    EXPECT_EQ(CodePageToWide(1252, "abc", 0, &wide), 0);
    // Both failed calls leave the pointer null, so there is nothing to free.
    EXPECT_EQ(wide, nullptr);
}

TEST(CodePageTest, AppendingConvertersStopAtTheFirstNulAndEmptyOnFailure) {
    CStr text(L"Re: ");
    // Five bytes are given but the NUL is the third, so only "ab" is appended to what the string
    // already held.
    ASSERT_EQ(CodePageMultiByteToWideChar(1252, "ab\0cd", 5, text), 1);
    EXPECT_STREQ(text.GetBuffer(), L"Re: ab");

    // Failure here clears the earlier text: the result is an empty string, not a null one and not
    // "Re: ab".
    ASSERT_EQ(CodePageMultiByteToWideChar(1252, nullptr, 0, text), 0);
    ASSERT_FALSE(text.IsNull());
    EXPECT_STREQ(text.GetBuffer(), L"");

    CStr utf(L">");
    ASSERT_EQ(UTF8ToWideStr("\xE2\x82\xAC\0x", 5, utf, FALSE), 1);
    EXPECT_STREQ(utf.GetBuffer(), L">\u20AC");

    // Trusted invalid UTF-8 goes through the replacement rules, no detection.
    CStr trusted;
    // The last argument TRUE skips the check of the bytes. What replaces the stray E9 is left
    // open, so the test compares just the first three characters and rules out the accented
    // letter.
    ASSERT_EQ(UTF8ToWideStr("caf\xE9", 4, trusted, TRUE), 1);
    EXPECT_EQ(std::wstring(trusted.GetBuffer()).substr(0, 3), L"caf");
    EXPECT_NE(std::wstring(trusted.GetBuffer()), L"caf\u00E9");
    // Untrusted, the same bytes are read in the ANSI page.
    CStr detected;
    ASSERT_EQ(UTF8ToWideStr("caf\xE9", 4, detected, FALSE), 1);
    EXPECT_STREQ(detected.GetBuffer(), L"caf\u00E9");

    // Unlike CodePageMultiByteToWideChar above, an empty input to UTF8ToWideStr fails without
    // clearing the target.
    CStr untouched(L"keep");
    EXPECT_EQ(UTF8ToWideStr("abc", 0, untouched, FALSE), 0);
    EXPECT_STREQ(untouched.GetBuffer(), L"keep");
}

TEST(CodePageTest, WideToUtf8CountsAndTerminates) {
    char* utf8 = nullptr;
    int count = -1;
    ASSERT_EQ(WideToUtf8(L"\u20ACx", 2, &utf8, &count), 1);
    // The count leaves out the terminator: three bytes for the euro sign and one for the x make 4.
    EXPECT_EQ(count, 4);
    EXPECT_STREQ(utf8,
                 "\xE2\x82\xAC"
                 "x");
    delete[] utf8;
    EXPECT_EQ(WideToUtf8(nullptr, 2, &utf8, &count), 0);
    EXPECT_EQ(WideToUtf8(L"x", 0, &utf8, &count), 0);
}

TEST(CodePageTest, MLangNamesTheHandsetsCodePagesOnly) {
    // The 0 means no answer; the table below expects the same 0 for unknown, empty and null names.
    EXPECT_EQ(CharsetToCodePageMLang("utf-8"), 0u);  // COM not started on this thread
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    struct Case {
        const char* name;
        UINT codePage;
    };
    const Case cases[] = {
        {"utf-8", 65001}, {"UTF8", 65001},        {"latin1", 28591}, {"x-sjis", 932},    {"KOI8-R", 20866},
        {"cp1252", 1252}, {"iso-2022-jp", 50220}, {"euc-kr", 51949}, {"gb18030", 54936}, {"x-unknown", 0},
        {"", 0},          {nullptr, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CharsetToCodePageMLang(c.name), c.codePage) << (c.name ? c.name : "null");
    // The table's first match wins over the service; a name only the service knows takes its answer.
    EXPECT_EQ(LookupCharsetCodePage("latin1", CharsetToCodePageMLang("latin1")), 28591u);
    // With 0 as the fallback, the result can come only from the table's own row.
    EXPECT_EQ(LookupCharsetCodePage("koi8-r", 0), 20866u);
    CoUninitialize();
}

TEST(CodePageTest, ConvertHTMLToUtf8FollowsTheDeclaredCharset) {
    struct Case {
        const char* html;
        int result;
        const char* utf8;  // null: no output buffer
    };
    // Only the text is converted, not the declaration: the output still names ISO-8859-1 although
    // its bytes are now UTF-8. There E9 becomes C3 A9, and in KOI8-R the byte E1 becomes D0 90.
    const Case cases[] = {
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">caf\xE9", 1,
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">caf\xC3\xA9"},
        {"<meta content=\"text/html; charset=KOI8-R\">\xE1", 1,
         "<meta content=\"text/html; charset=KOI8-R\">\xD0\x90"},
        {"<meta content=\"text/html; charset=utf-16\">", 0, nullptr},
        {"<p>no declaration</p>", 0, nullptr},
        {"<meta charset=\"utf-8\">", 0, nullptr},              // quoted name right after "="
        {"<meta content=\"charset=bogus-set\">", 0, nullptr},  // no code page for the name
        {"charset=utf-8 and no quote", 0, nullptr},
        {"charset but no equals", 0, nullptr},
    };
    for (const Case& c : cases) {
        // The invalid pointer 1 shows that a successful call overwrites the argument without
        // reading or freeing its old value. The failing cases start from null instead.
        char* utf8 = reinterpret_cast<char*>(1);
        int count = -1;
        if (c.utf8 == nullptr) utf8 = nullptr;
        int result = MailMessage::ConvertHTMLToUtf8(c.html, int(std::strlen(c.html)), &utf8, &count);
        EXPECT_EQ(result, c.result) << c.html;
        if (c.utf8 != nullptr) {
            ASSERT_NE(utf8, nullptr) << c.html;
            EXPECT_STREQ(utf8, c.utf8);
            EXPECT_EQ(count, int(std::strlen(c.utf8)));
            delete[] utf8;
        }
    }
    char* utf8 = nullptr;
    int count = 0;
    EXPECT_EQ(MailMessage::ConvertHTMLToUtf8(nullptr, 5, &utf8, &count), 0);
    // The name must end within 62 bytes.
    std::string longName = "content=\"charset=" + std::string(63, 'x') + "\"";
    EXPECT_EQ(MailMessage::ConvertHTMLToUtf8(longName.data(), int(longName.size()), &utf8, &count), 0);
}

}  // namespace
