// CompareString's order: symbols, digits, letters; then accents; then case and width; then hyphens.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// Fixes the order that CompareStringW gives to pairs of strings under different flags, and checks
// each pair in both directions. Further tests cover counted input, failures told apart by a result
// of 0 and the last error, and the function as the comparison of a sort.
TEST(StringComparison, OrdersInLevels) {
    struct Row {
        int line;
        DWORD flags;
        const wchar_t* a;
        const wchar_t* b;
        int expected;
    };
    // A later level decides only when the earlier ones tie. "ab" follows "Aa" because b follows a,
    // whatever the case, and an accented e with "a" precedes "eb" because a precedes b. In "co-op"
    // against "cop" the hyphen is passed over, so o meets p in third place. SORT_STRINGSORT makes
    // the hyphen an ordinary symbol, which sorts before the letter o.
    const Row rows[] = {
        {__LINE__, 0, L"abc", L"abc", CSTR_EQUAL},
        {__LINE__, 0, L"abc", L"abd", CSTR_LESS_THAN},
        {__LINE__, 0, L"abc", L"ab", CSTR_GREATER_THAN},
        {__LINE__, 0, L"", L"", CSTR_EQUAL},
        {__LINE__, 0, L"Zeta", L"alpha", CSTR_GREATER_THAN},  // alphabetical, not by code
        {__LINE__, 0, L"a", L"A", CSTR_LESS_THAN},            // lower case first
        {__LINE__, 0, L"ab", L"Aa", CSTR_GREATER_THAN},       // letters before case
        {__LINE__, NORM_IGNORECASE, L"a", L"A", CSTR_EQUAL},
        {__LINE__, NORM_IGNORECASE, L"Monday", L"MONDAY", CSTR_EQUAL},
        {__LINE__, NORM_IGNORECASE, L"\u00c9t\u00e9", L"\u00e9T\u00c9", CSTR_EQUAL},
        {__LINE__, 0, L"e", L"\u00e9", CSTR_LESS_THAN},
        {__LINE__, 0, L"\u00e9", L"f", CSTR_LESS_THAN},  // the accent weighs less than the letter
        {__LINE__, 0, L"\u00e9a", L"eb", CSTR_LESS_THAN},
        {__LINE__, NORM_IGNORENONSPACE, L"e", L"\u00e9", CSTR_EQUAL},
        {__LINE__, 0, L"\u0141\u00f3d\u017a", L"Lodz", CSTR_GREATER_THAN},
        {__LINE__, 0, L"1", L"a", CSTR_LESS_THAN},            // digits before letters
        {__LINE__, 0, L"!", L"1", CSTR_LESS_THAN},            // symbols before digits
        {__LINE__, 0, L"co-op", L"coop", CSTR_GREATER_THAN},  // hyphens count last
        {__LINE__, 0, L"co-op", L"cop", CSTR_LESS_THAN},
        {__LINE__, SORT_STRINGSORT, L"co-op", L"coop", CSTR_LESS_THAN},
        {__LINE__, NORM_IGNORESYMBOLS, L"a.b-c", L"abc", CSTR_EQUAL},
        {__LINE__, 0, L"\uff21", L"A", CSTR_GREATER_THAN},  // full width after narrow
        {__LINE__, NORM_IGNOREWIDTH, L"\uff21", L"A", CSTR_EQUAL},
        {__LINE__, 0, L"\u0416", L"\u0436", CSTR_GREATER_THAN},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "line " << row.line);
        EXPECT_EQ(CompareStringW(LOCALE_SYSTEM_DEFAULT, row.flags, row.a, -1, row.b, -1), row.expected);
        // The results are 1, 2 and 3, so the mirrored one is 4 minus the expected: 3 becomes 1,
        // and 2 stays.
        int reverse = CSTR_EQUAL + (CSTR_EQUAL - row.expected);
        EXPECT_EQ(CompareString(LOCALE_USER_DEFAULT, row.flags, row.b, -1, row.a, -1), reverse);
    }
}

TEST(StringComparison, TakesCountsOrZeroTerminatedText) {
    // The count ends the first string after "abc", so the rest has no weight.
    EXPECT_EQ(CompareStringW(LOCALE_SYSTEM_DEFAULT, 0, L"abcdef", 3, L"abc", -1), CSTR_EQUAL);
    // A count of 0 is an empty string here, not an error.
    EXPECT_EQ(CompareStringW(LOCALE_SYSTEM_DEFAULT, 0, L"abc", 0, L"", -1), CSTR_EQUAL);
    EXPECT_EQ(CompareStringW(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, L"MoNday", 6, L"monday", 6), CSTR_EQUAL);
}

TEST(StringComparison, BadArgumentsFailWithTheReason) {
    SetLastError(0);
    // 0 is none of the three comparison results, so it can only mean failure.
    EXPECT_EQ(CompareStringW(LOCALE_SYSTEM_DEFAULT, 0, nullptr, -1, L"a", -1), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    SetLastError(0);
    EXPECT_EQ(CompareStringW(LOCALE_SYSTEM_DEFAULT, 0x40000000, L"a", -1, L"a", -1), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}

TEST(StringComparison, SortsNamesAsAPersonExpects) {
    std::vector<std::wstring> names = {L"bob", L"Zed", L"\u00c9mile", L"Alice", L"eve", L"2nd", L"alice"};
    // std::sort needs a strict order, so only "less than" may yield true. Equal strings yield
    // false both ways.
    std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
        return CompareStringW(LOCALE_SYSTEM_DEFAULT, 0, a.c_str(), -1, b.c_str(), -1) == CSTR_LESS_THAN;
    });
    // The accented name sorts among the e's, before "eve" because m precedes v. The extra
    // parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ(names,
              (std::vector<std::wstring>{L"2nd", L"alice", L"Alice", L"bob", L"\u00c9mile", L"eve", L"Zed"}));
}
