// MultiByteToWideChar and WideCharToMultiByte: code pages, size queries and errors.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs the two conversion functions over tables of text, size queries, bad arguments and a round
// trip of single bytes. The helpers ToWide and ToBytes each make one call with counted input and a
// 64-element buffer, and return the result, the last error and the text together. The last error
// is thread state, so the tests clear it before most calls whose error they check. Table rows
// carry their own source line, which the trace prints when a row fails.
struct Converted {
    int result;
    DWORD error;
    std::wstring text;
};

// The input is passed with its count, so zeros inside it are converted and no terminator is added
// to the result. An empty string would pass a count of 0, which the call refuses.
Converted ToWide(UINT cp, DWORD flags, const std::string& bytes) {
    wchar_t buffer[64];
    SetLastError(0);
    int n = MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), buffer, 64);
    // Braced initializers run from left to right, so the error is read before the string is built.
    // A failed call gives an empty text, and the unset buffer is not read.
    return {n, GetLastError(), std::wstring(buffer, n > 0 ? n : 0)};
}

struct Bytes {
    int result;
    DWORD error;
    std::string text;
    BOOL usedDefault;
};

// With askUsed false the call gets a null pointer in place of the flag's address. UTF-8
// conversions need that, as they refuse the pointer.
Bytes ToBytes(UINT cp, DWORD flags, const std::wstring& text, const char* defaultChar = nullptr,
              bool askUsed = true) {
    char buffer[64];
    // Starts as neither TRUE nor FALSE, so a call that leaves the flag unset does not pass for one
    // that answered.
    BOOL used = -1;
    SetLastError(0);
    int n = WideCharToMultiByte(cp, flags, text.data(), static_cast<int>(text.size()), buffer, 64,
                                defaultChar, askUsed ? &used : nullptr);
    return {n, GetLastError(), std::string(buffer, n > 0 ? n : 0), used};
}

}  // namespace

TEST(CodePages, BytesToWideByCodePage) {
    struct Row {
        int line;
        UINT cp;
        DWORD flags;
        std::string bytes;
        std::wstring text;  // empty: the call fails with error
        DWORD error;
    };
    // In UTF-8, E2 82 is the start of a valid sequence and is replaced as a whole, but C0 cannot
    // start one and ED cannot be followed by A0, so those bytes are replaced one by one. "+AKM-"
    // holds the base64 values 0, 10 and 12, whose first 16 bits are 00A3. The literal with \xff is
    // split before "b" because a hex escape would swallow that letter as another digit. The text
    // with a zero inside needs an explicit length, or the string would end at the zero.
    const Row rows[] = {
        {__LINE__, CP_ACP, 0, "\x80 5", L"\u20ac 5", 0},
        {__LINE__, CP_ACP, MB_PRECOMPOSED, "\x9f\xe9\x81", L"\u0178\u00e9\u0081", 0},
        {__LINE__, 1252, MB_ERR_INVALID_CHARS, "\x8a\x9a", L"\u0160\u0161", 0},
        {__LINE__, CP_OEMCP, 0, "\x80", L"\u20ac", 0},
        {__LINE__, 28591, 0, "\x80\xff", L"\u0080\u00ff", 0},
        {__LINE__, CP_UTF8, 0, "\xe2\x82\xac", L"\u20ac", 0},
        {__LINE__, CP_UTF8, 0, "\xf0\x9f\x98\x80", L"\U0001F600", 0},  // one WCHAR
        {__LINE__, CP_UTF8, 0,
         "a\xff"
         "b",
         L"a\ufffd"
         L"b",
         0},
        {__LINE__, CP_UTF8, 0, "\xe2\x82", L"\ufffd", 0},                  // a cut sequence: one
        {__LINE__, CP_UTF8, 0, "\xc0\x80", L"\ufffd\ufffd", 0},            // overlong
        {__LINE__, CP_UTF8, 0, "\xed\xa0\x80", L"\ufffd\ufffd\ufffd", 0},  // a surrogate
        {__LINE__, CP_UTF8, 0, std::string("a\0b", 3), std::wstring(L"a\0b", 3), 0},
        {__LINE__, CP_UTF8, MB_ERR_INVALID_CHARS, "a\xff", L"", ERROR_NO_UNICODE_TRANSLATION},
        {__LINE__, CP_UTF8, MB_PRECOMPOSED, "a", L"", ERROR_INVALID_FLAGS},
        {__LINE__, CP_ACP, MB_PRECOMPOSED | MB_COMPOSITE, "a", L"", ERROR_INVALID_FLAGS},
        {__LINE__, 1251, 0, "\xc0\xff", L"\u0410\u044f", 0},
        {__LINE__, 20866, 0, "\xe1", L"\u0410", 0},
        {__LINE__, 932, 0, "\x82\xa0", L"\u3042", 0},
        {__LINE__, 932, MB_ERR_INVALID_CHARS, "\x82", L"", ERROR_NO_UNICODE_TRANSLATION},
        {__LINE__, CP_UTF7, 0, "+AKM-", L"\u00a3", 0},
        {__LINE__, CP_UTF7, MB_ERR_INVALID_CHARS, "a", L"", ERROR_INVALID_FLAGS},
        {__LINE__, 1200, 0, "ab", L"", ERROR_INVALID_PARAMETER},
        {__LINE__, 12345, 0, "ab", L"", ERROR_INVALID_PARAMETER},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "line " << row.line);
        Converted c = ToWide(row.cp, row.flags, row.bytes);
        if (row.error) {
            EXPECT_EQ(c.result, 0);
            EXPECT_EQ(c.error, row.error);
        } else {
            // The sizes are compared as well as the text, so the count returned for "a", zero, "b"
            // must be 3.
            EXPECT_EQ(c.result, static_cast<int>(row.text.size()));
            EXPECT_EQ(c.text, row.text);
        }
    }
}

TEST(CodePages, WideToBytesByCodePage) {
    struct Row {
        int line;
        UINT cp;
        DWORD flags;
        std::wstring text;
        std::string bytes;  // empty: the call fails with error
        BOOL usedDefault;
        DWORD error;
    };
    // Where "?" stands in for a character the code page lacks, the used-default flag must be TRUE:
    // 1251 has a byte for the euro sign, 88, but none for U+4E2D. Page 50220 takes 8 bytes for one
    // character: three to switch the character set, two for the character and three to switch
    // back.
    const Row rows[] = {
        {__LINE__, CP_ACP, 0, L"\u20ac caf\u00e9", "\x80 caf\xe9", FALSE, 0},
        {__LINE__, CP_ACP, 0, L"a\u4e2d", "a?", TRUE, 0},
        {__LINE__, 1252, WC_NO_BEST_FIT_CHARS, L"\u0081\u0178", "\x81\x9f", FALSE, 0},
        {__LINE__, 28591, 0, L"\u00ff\u0100", "\xff?", TRUE, 0},
        {__LINE__, 1251, 0, L"\u0410\u20ac\u4e2d", "\xc0\x88?", TRUE, 0},
        {__LINE__, 50220, 0, L"\u3042", "\x1b$B$\"\x1b(B", FALSE, 0},  // back to ASCII at the end
        {__LINE__, CP_ACP, WC_ERR_INVALID_CHARS, L"a", "", FALSE, ERROR_INVALID_FLAGS},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "line " << row.line);
        Bytes b = ToBytes(row.cp, row.flags, row.text);
        if (row.error) {
            EXPECT_EQ(b.result, 0);
            EXPECT_EQ(b.error, row.error);
        } else {
            EXPECT_EQ(b.text, row.bytes);
            EXPECT_EQ(b.result, static_cast<int>(row.bytes.size()));
            EXPECT_EQ(b.usedDefault, row.usedDefault);
        }
    }
    // A default character given by the caller takes the place of "?".
    EXPECT_EQ(ToBytes(CP_ACP, 0, L"\u4e2d", "#").text, "#");
}

TEST(CodePages, Utf8OutputReplacesWhatIsNoCharacter) {
    struct Row {
        std::wstring text;
        std::string bytes;
    };
    // The last two values are built by casts because an escape in a literal may name neither a
    // surrogate nor a number above 10FFFF. Both come out as EF BF BD, which is U+FFFD. The value
    // 0x110000 needs a wchar_t wider than 16 bits.
    const Row rows[] = {
        {L"\u20ac", "\xe2\x82\xac"},
        {L"\U0001F600", "\xf0\x9f\x98\x80"},
        {std::wstring(1, static_cast<wchar_t>(0xD800)), "\xef\xbf\xbd"},
        {std::wstring(1, static_cast<wchar_t>(0x110000)), "\xef\xbf\xbd"},
    };
    for (const auto& row : rows) {
        Bytes b = ToBytes(CP_UTF8, 0, row.text, nullptr, false);
        EXPECT_EQ(b.text, row.bytes);
    }
    // With the strict flag a lone surrogate makes the whole call fail, where the rows above get a
    // replacement.
    Bytes strict =
        ToBytes(CP_UTF8, WC_ERR_INVALID_CHARS, std::wstring(1, static_cast<wchar_t>(0xDC00)), nullptr, false);
    EXPECT_EQ(strict.result, 0);
    EXPECT_EQ(strict.error, static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    // UTF-8 takes neither a default character nor the flag that asks for it.
    EXPECT_EQ(ToBytes(CP_UTF8, 0, L"a").error, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(ToBytes(CP_UTF8, WC_NO_BEST_FIT_CHARS, L"a", nullptr, false).error,
              static_cast<DWORD>(ERROR_INVALID_FLAGS));
}

TEST(CodePages, SizeQueriesAndBufferLimits) {
    // -1: zero-terminated input, and the zero is converted and counted.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);
    // With an explicit count no terminator is added: three bytes make one character.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xe2\x82\xac", 3, nullptr, 0), 1);
    // Seven bytes: four plain letters, two for the accented one and one for the terminator.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"h\u00e9llo", -1, nullptr, 0, nullptr, nullptr), 7);
    wchar_t wide[4];
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, wide, 4), 4);
    EXPECT_STREQ(wide, L"abc");
    SetLastError(0);
    // Four letters and the terminator need 5 elements, one more than the buffer has.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abcd", -1, wide, 4), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    char bytes[3];
    SetLastError(0);
    // The euro sign takes three bytes in UTF-8, so two are too few and the call fails.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u20ac", 1, bytes, 2, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u20ac", 1, bytes, 3, nullptr, nullptr), 3);

    struct Bad {
        const char* input;
        int count;
        wchar_t* out;
        int capacity;
    };
    // Each row breaks one rule and is valid otherwise, so the error can come only from that
    // argument.
    const Bad bad[] = {
        {nullptr, 3, wide, 4},                          // no input
        {"abc", 0, wide, 4},                            // nothing to convert
        {"abc", -2, wide, 4},  {"abc", 3, nullptr, 4},  // a size but no buffer
        {"abc", 3, wide, -1},
    };
    for (const auto& b : bad) {
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, b.input, b.count, b.out, b.capacity), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
}

TEST(CodePages, EverySystemCodePageByteRoundTrips) {
    // The counter is an int because a char type of 8 bits could not reach 256 to end the loop.
    for (int b = 1; b < 256; ++b) {
        char byte = static_cast<char>(b);
        wchar_t wide = 0;
        // The strict flag demands a mapping for each byte, also for those that 1252 leaves without
        // a character, such as 81, which becomes U+0081. The assertion stops the test here because
        // the next step needs wide.
        ASSERT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, &byte, 1, &wide, 1), 1) << b;
        char back = 0;
        BOOL used = FALSE;
        ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, &wide, 1, &back, 1, nullptr, &used), 1) << b;
        EXPECT_EQ(back, byte) << b;
        // Byte 3F is "?" itself, so a wrong replacement would still compare equal there. Only this
        // flag would show it.
        EXPECT_FALSE(used) << b;
    }
}

TEST(CodePages, CodePageNumbers) {
    EXPECT_EQ(GetACP(), 1252u);
    EXPECT_EQ(GetOEMCP(), 1252u);
    // 1200 counts as a valid number here although MultiByteToWideChar refuses to convert with it.
    for (UINT cp : {1252u, 65001u, 65000u, 28591u, 1251u, 936u, 1200u})
        EXPECT_TRUE(IsValidCodePage(cp)) << cp;
    // 0 and 1 are CP_ACP and CP_OEMCP, which stand for a code page in a conversion call but are
    // not code page numbers themselves.
    for (UINT cp : {0u, 1u, 12345u}) EXPECT_FALSE(IsValidCodePage(cp)) << cp;
}

// How the mail code checks bytes against a candidate code page.
TEST(CodePages, ValidationFlagRefusesBadBytesAndCodePagesWithoutIt) {
    // Split before "e", which the hex escape would otherwise take as a digit. The text is five
    // bytes without its terminator, hence the count of 5 below.
    const char latin[] =
        "Gr\xfc\xdf"
        "e";
    SetLastError(0);
    // FC cannot start a UTF-8 sequence. The check works with no output buffer, so bytes can be
    // tested without converting them.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, latin, 5, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, latin, 5, nullptr, 0), 5);
    EXPECT_EQ(GetLastError(), 0u);
    // The last error was just seen to be 0, so the code read next comes from this call.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF7, MB_ERR_INVALID_CHARS, latin, 5, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}
