// The C runtime's string helpers by the platform's names.
#include <windows.h>

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <thread>
#include <vector>

namespace {
// Comparison functions promise only the sign of their result, so any value is reduced to -1, 0 or
// 1 before it is compared: 32 gives 1 - 0 = 1.
int Sign(int v) {
    return (v > 0) - (v < 0);
}
}  // namespace

TEST(StringFunctions, CaseInsensitiveComparisonIgnoresTheHostLocale) {
    struct Row {
        const wchar_t* a;
        const wchar_t* b;
        int sign;
    };
    // The pairs that must compare equal go beyond ASCII to accented Latin and Cyrillic letters, so
    // a fold limited to A to Z fails here.
    const Row rows[] = {
        {L"\\Windows\\Pelara2D.exe", L"\\WINDOWS\\pelara2d.EXE", 0},
        {L"\u00c4rger", L"\u00e4RGER", 0},
        {L"\u041c\u0418\u0420", L"\u043c\u0438\u0440", 0},
        {L"apple", L"Banana", -1},
        {L"abc", L"ab", 1},
        {L"_x", L"ax", -1},  // folded to lower case, as the platform does: '_' sorts before letters
    };
    // The locale is state of the whole process and is not restored afterwards. Tests that depend
    // on it therefore set it themselves.
    std::setlocale(LC_ALL, "C");
    for (const auto& row : rows) {
        // The row number comes from the element's address, which works only because the loop
        // variable is a reference into the array.
        SCOPED_TRACE(::testing::Message() << "row " << (&row - rows));
        EXPECT_EQ(Sign(_wcsicmp(row.a, row.b)), row.sign);
        EXPECT_EQ(Sign(wcsicmp(row.a, row.b)), row.sign);
        EXPECT_EQ(Sign(_tcsicmp(row.a, row.b)), row.sign);
    }
    // The first three characters are equal once folded. The fourth pair, 'd' and 'X', makes the
    // next call differ.
    EXPECT_EQ(_wcsnicmp(L"ABCdef", L"abcXYZ", 3), 0);
    EXPECT_NE(_wcsnicmp(L"ABCdef", L"abcXYZ", 4), 0);
    // A null argument gives the error value _NLSCMPERROR instead of an ordering.
    EXPECT_EQ(_wcsicmp(nullptr, L"a"), _NLSCMPERROR);
    EXPECT_EQ(_stricmp("MiXeD", "mixed"), 0);
    EXPECT_LT(_stricmp("a", "B"), 0);
    EXPECT_EQ(_strnicmp("abcX", "ABCy", 3), 0);
}

TEST(StringFunctions, CaseChangesInPlace) {
    // This must be an array, because the calls write into it and a string literal must not be
    // modified.
    wchar_t text[] = L"Gr\u00fc\u00dfe \u0416\u0436 ABC xyz \u0141\u0142";
    EXPECT_EQ(_wcslwr(text), text);
    EXPECT_STREQ(text, L"gr\u00fc\u00dfe \u0436\u0436 abc xyz \u0142\u0142");
    EXPECT_EQ(_wcsupr(text), text);
    // The sharp s stays as it is: the change is made in place, one character for one, so it cannot
    // grow into "SS".
    EXPECT_STREQ(text, L"GR\u00dc\u00dfE \u0416\u0416 ABC XYZ \u0141\u0141");
    EXPECT_EQ(_wcslwr(nullptr), nullptr);
    char narrow[] = "MiXeD 1";
    EXPECT_STREQ(_strupr(narrow), "MIXED 1");
    EXPECT_STREQ(_strlwr(narrow), "mixed 1");
}

// One fold everywhere: the character calls agree with the string calls, in the C locale too.
TEST(StringFunctions, CharacterCaseFoldsAsTheStringCallsDo) {
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(_totlower(L'\u00c9'), L'\u00e9');
    EXPECT_EQ(_totupper(L'\u00e9'), L'\u00c9');
    // The list mixes both cases of several alphabets with characters that do not change case, such
    // as the sharp s, a digit, the underscore and an ideograph.
    for (wchar_t c : {L'A', L'z', L'\u00c9', L'\u00e9', L'\u00c4', L'\u00df', L'\u0416', L'\u0436', L'\u03a9',
                      L'\u03c9', L'\u0141', L'5', L'_', L'\u4e2d'}) {
        SCOPED_TRACE(::testing::Message() << "U+" << std::hex << static_cast<unsigned>(c));
        // Each character becomes a string of length one, so the results of the string calls serve
        // as the reference for the character calls.
        wchar_t lower[] = {c, 0}, upper[] = {c, 0};
        _wcslwr(lower);
        _wcsupr(upper);
        EXPECT_EQ(towlower(c), static_cast<wint_t>(lower[0]));
        EXPECT_EQ(_totlower(c), static_cast<wint_t>(lower[0]));
        EXPECT_EQ(towupper(c), static_cast<wint_t>(upper[0]));
        EXPECT_EQ(_totupper(c), static_cast<wint_t>(upper[0]));
        const wchar_t folded[] = {static_cast<wchar_t>(towlower(c)), 0};
        EXPECT_EQ(_wcsicmp(lower, folded), 0);
        // A character is upper case when raising leaves it alone and lowering changes it. '5' is
        // unchanged both ways, so it is neither upper nor lower.
        EXPECT_EQ(_istupper(c) != 0, upper[0] == c && lower[0] != c);
        EXPECT_EQ(_istlower(c) != 0, lower[0] == c && upper[0] != c);
        // A letter with a case is a letter whichever case it is in.
        if (lower[0] != upper[0]) {
            EXPECT_TRUE(_istalpha(lower[0]) && _istalpha(upper[0]));
            EXPECT_TRUE(iswalnum(lower[0]) && iswalnum(upper[0]));
        }
    }
    EXPECT_TRUE(_istdigit(L'5') && iswalnum(L'5') && !_istalpha(L'5'));
    // WEOF is not a character and must come back unchanged.
    EXPECT_EQ(towlower(WEOF), WEOF);
}

TEST(StringFunctions, DuplicatesAreMallocCopies) {
    // The caller owns the copy and releases it with free. The text includes a character above
    // U+FFFF to show that it survives the copy.
    wchar_t* copy = _wcsdup(L"copy \U0001F600");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, L"copy \U0001F600");
    free(copy);
    EXPECT_EQ(_tcsdup(nullptr), nullptr);
    char* narrow = _strdup("n");
    EXPECT_STREQ(narrow, "n");
    free(narrow);
}

TEST(StringFunctions, DecimalReadingStopsAtTheFirstOtherCharacterAndClampsToTheType) {
    struct Row {
        const wchar_t* text;
        LONG value;
    };
    // "- 3" gives 0 because a digit must follow the sign directly. The lowest value is written as
    // -2147483647 - 1 because 2147483648 does not fit a 32-bit int before the minus applies.
    const Row rows[] = {
        {L"42", 42},
        {L"  42abc", 42},
        {L"\t-17", -17},
        {L"+5", 5},
        {L"", 0},
        {L"abc", 0},
        {L"- 3", 0},
        {L"007", 7},
        {L"2147483647", 2147483647},
        {L"99999999999", 2147483647},
        {L"-99999999999", -2147483647 - 1},
        {L"-2147483648", -2147483647 - 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "row " << (&row - rows));
        EXPECT_EQ(_wtol(row.text), row.value);
        EXPECT_EQ(_wtoi(row.text), row.value);
        EXPECT_EQ(_ttoi(row.text), row.value);
    }
    EXPECT_EQ(_wtol(nullptr), 0);
    // 5000000000 lies beyond 32 bits, so a reader that goes through LONG would fail here.
    EXPECT_EQ(_wtoi64(L" 5000000000x"), 5000000000LL);
    EXPECT_EQ(_wtoi64(L"-99999999999999999999"), INT64_MIN);
}

TEST(StringFunctions, NumbersToText) {
    // The longest possible text is a 64-bit number in radix 2, which takes 64 digits and a zero.
    wchar_t buffer[70];
    struct Row {
        int value;
        int radix;
        const wchar_t* text;
    };
    // Only radix 10 writes a minus sign. In radix 16, -1 appears as its 32-bit pattern, ffffffff.
    const Row rows[] = {
        {-42, 10, L"-42"}, {-1, 16, L"ffffffff"}, {255, 2, L"11111111"},
        {35, 36, L"z"},    {0, 10, L"0"},         {-2147483647 - 1, 10, L"-2147483648"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "row " << (&row - rows));
        EXPECT_EQ(_itow(row.value, buffer, row.radix), buffer);
        EXPECT_STREQ(buffer, row.text);
        EXPECT_STREQ(_ltow(row.value, buffer, row.radix), row.text);
    }
    EXPECT_STREQ(_ultow(4294967295u, buffer, 10), L"4294967295");
    // The same rule at 64 bits: the pattern of -1 is sixteen f's, not eight.
    EXPECT_STREQ(_i64tow(-1, buffer, 16), L"ffffffffffffffff");
    EXPECT_STREQ(_i64tow(-5000000000LL, buffer, 10), L"-5000000000");
    EXPECT_STREQ(_ui64tow(~0ULL, buffer, 10), L"18446744073709551615");
    wcscpy(buffer, L"kept");
    EXPECT_STREQ(_itow(5, buffer, 1), L"kept");  // a radix out of range changes nothing
    char narrow[40];
    EXPECT_STREQ(_itoa(-12, narrow, 10), "-12");
    EXPECT_STREQ(_ultoa(0xABCu, narrow, 16), "abc");
    EXPECT_STREQ(_i64toa(1LL << 40, narrow, 10), "1099511627776");
}

TEST(StringFunctions, LstrFunctionsTakeNullAsEmptyAndAlwaysTerminate) {
    wchar_t buffer[8];
    EXPECT_EQ(lstrlenW(nullptr), 0);
    EXPECT_EQ(lstrlen(L"four"), 4);
    EXPECT_EQ(lstrcpyW(buffer, L"abc"), buffer);
    EXPECT_EQ(lstrcatW(buffer, L"de"), buffer);
    EXPECT_STREQ(buffer, L"abcde");
    // The count includes the zero, so 4 copies three characters and terminates.
    EXPECT_STREQ(lstrcpynW(buffer, L"abcdef", 4), L"abc");
    EXPECT_STREQ(lstrcpyn(buffer, L"ab", 8), L"ab");
    EXPECT_EQ(lstrcmpW(L"ActiveSync", L"ActiveSync"), 0);
    EXPECT_NE(lstrcmpW(L"ActiveSync", L"activesync"), 0);
    EXPECT_EQ(lstrcmpiW(L"ActiveSync", L"activesync"), 0);
    // By character code 'B' (66) comes before 'a' (97), so this holds only if the comparison
    // orders by letter first. The strings still differ when only their case differs.
    EXPECT_LT(lstrcmp(L"alpha", L"Beta"), 0);
    EXPECT_GT(lstrcmp(L"a", nullptr), 0);
    EXPECT_EQ(lstrcmpi(nullptr, nullptr), 0);
}

TEST(StringFunctions, WcstokTakesTwoArgumentsAndKeepsItsPlacePerThread) {
    wchar_t text[] = L"10, 20,30 40";
    std::vector<LONG> numbers;
    // The first call passes the text, and later calls pass null to continue. Each character of L",
    // " is a separator and a run of them counts as one, so "10, 20" yields no empty token.
    for (wchar_t* token = wcstok(text, L", "); token; token = wcstok(nullptr, L", ")) {
        numbers.push_back(_wtol(token));
        // Another thread tokenizing meanwhile does not move this thread's place.
        std::thread([] {
            // The thread is joined before the loop asks for its next token, so a place shared
            // between threads would be overwritten in each round.
            wchar_t other[] = L"x y";
            wcstok(other, L" ");
            wcstok(nullptr, L" ");
        }).join();
    }
    EXPECT_EQ(numbers, (std::vector<LONG>{10, 20, 30, 40}));
    EXPECT_EQ(_tcstok(nullptr, L","), nullptr);
}

TEST(StringFunctions, WcstombsUsesTheSystemCodePage) {
    std::setlocale(LC_ALL, "C");
    char bytes[16];
    // The euro sign and the accented e take one byte each, 0x80 and 0xE9, so six characters give
    // six bytes. The zero is written but not counted.
    EXPECT_EQ(wcstombs(bytes, L"\u20ac caf\u00e9", sizeof(bytes)), 6u);
    EXPECT_STREQ(bytes, "\x80 caf\xe9");
    EXPECT_EQ(wcstombs(nullptr, L"abc", 0), 3u);
    // A character that the code page cannot express fails the whole conversion with -1.
    EXPECT_EQ(wcstombs(bytes, L"\u4e2d", sizeof(bytes)), static_cast<size_t>(-1));
    EXPECT_EQ(wcstombs(bytes, L"abcdef", 3), 3u);  // full: no zero
    // The length is given because these three bytes have no zero after them that belongs to this
    // result.
    EXPECT_EQ(std::string(bytes, 3), "abc");
    wchar_t wide[8];
    EXPECT_EQ(mbstowcs(wide, "\x80x", 8), 2u);
    EXPECT_STREQ(wide, L"\u20acx");
    EXPECT_EQ(mbstowcs(nullptr, "abcd", 0), 4u);
}

TEST(StringFunctions, TcharNamesMapToTheWideFunctions) {
    TCHAR buffer[16];
    _tcscpy(buffer, _T("Hello"));
    // The 3 limits the characters appended, not the size of the buffer: " Wo" is added to "Hello",
    // followed by a zero.
    _tcsncat(buffer, _T(" World"), 3);
    EXPECT_EQ(_tcslen(buffer), 8u);
    EXPECT_EQ(_tcscmp(buffer, _T("Hello Wo")), 0);
    EXPECT_EQ(_tcsncmp(buffer, _T("Help"), 3), 0);
    EXPECT_EQ(_tcsnicmp(buffer, _T("hELLO"), 5), 0);
    EXPECT_STREQ(_tcschr(buffer, _T('W')), _T("Wo"));
    // The search from the end finds the second 'l', at index 3, where the text reads "lo Wo".
    EXPECT_STREQ(_tcsrchr(buffer, _T('l')), _T("lo Wo"));
    EXPECT_STREQ(_tcsstr(buffer, _T("lo")), _T("lo Wo"));
    EXPECT_STREQ(_tcslwr(buffer), _T("hello wo"));
    EXPECT_EQ(_ttol(_T("12")), 12);
    EXPECT_STREQ(_itot(7, buffer, 10), _T("7"));
}
