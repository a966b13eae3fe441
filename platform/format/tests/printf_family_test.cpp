// Each member of the printf family keeps its own contract for size, cut and terminating zero.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {
// This character occurs in no expected text, so finding it after a call shows that the call did
// not write that cell.
constexpr wchar_t kSentinel = L'#';

// Taking the array by reference lets the compiler deduce N, so the whole buffer is filled and a
// bare pointer does not compile.
template <size_t N>
void Fill(wchar_t (&buffer)[N]) {
    std::fill(std::begin(buffer), std::end(buffer), kSentinel);
}

// Builds the va_list that vswprintf needs. The form under test takes no count, so the caller's
// buffer must have room for the whole text and its zero.
int CallVswprintf(wchar_t* buffer, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    int n = vswprintf(buffer, format, args);
    va_end(args);
    return n;
}
}  // namespace

TEST(PrintfFamily, SnwprintfLeavesTheZeroOutWhenTheTextFillsOrOverflowsTheBuffer) {
    struct Row {
        size_t count;
        int result;
        std::wstring stored;  // what the buffer holds up to the first sentinel
        bool terminated;
    };
    const Row rows[] = {
        {8, 6, L"abc-12", true},                            // fits: text and zero
        {7, 6, L"abc-12", true}, {6, 6, L"abc-12", false},  // exactly full: no zero
        {4, -1, L"abc-", false},                            // cut: -1, no zero
        {1, -1, L"a", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "count " << row.count);
        wchar_t buffer[16];
        Fill(buffer);
        EXPECT_EQ(_snwprintf(buffer, row.count, L"%s-%d", L"abc", 12), row.result);
        EXPECT_EQ(std::wstring(buffer, row.stored.size()), row.stored);
        // With count 6 the text fills cells 0 to 5 and cell 6 must still hold the sentinel. With
        // count 7 the same cell must hold the zero.
        EXPECT_EQ(buffer[row.stored.size()], row.terminated ? L'\0' : kSentinel);
    }
    EXPECT_EQ(_snwprintf(nullptr, 0, L"%d", 12345), 5);  // measures
    // A null buffer measures only together with count 0. With any other count, or with a null
    // format, the result is -1.
    EXPECT_EQ(_snwprintf(nullptr, 4, L"%d", 12345), -1);
    EXPECT_EQ(_snwprintf(nullptr, 0, nullptr), -1);
}

TEST(PrintfFamily, NarrowSnprintfHasTheSameContract) {
    char buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), '#');
    // Three characters in a count of three are a full fit, not a cut: the result is 3 and the
    // fourth cell keeps its '#'.
    EXPECT_EQ(_snprintf(buffer, 3, "%s", "abc"), 3);
    EXPECT_EQ(std::string(buffer, 4), "abc#");
    EXPECT_EQ(_snprintf(buffer, 2, "%I64d", static_cast<__int64>(5000000000LL)), -1);
    EXPECT_EQ(_snprintf(buffer, 8, "%I64d", static_cast<__int64>(-5)), 2);
    EXPECT_STREQ(buffer, "-5");
}

TEST(PrintfFamily, WsprintfCutsAtItsFixedLimitOf1024Characters) {
    static wchar_t buffer[2048];
    Fill(buffer);
    std::wstring longText(1500, L'x');
    // The limit of 1024 includes the zero: 1023 characters are stored, the zero lands at index
    // 1023, and index 1024 stays untouched.
    EXPECT_EQ(wsprintfW(buffer, L"%s", longText.c_str()), 1023);
    EXPECT_EQ(std::wstring(buffer), std::wstring(1023, L'x'));
    EXPECT_EQ(buffer[1024], kSentinel);
    EXPECT_EQ(wsprintf(buffer, L"%d:%s", 7, L"ok"), 4);
    EXPECT_STREQ(buffer, L"7:ok");
    char narrow[32];
    // %s means the width of the function's own format and %S the other one, so the narrow call
    // reads a narrow "k" and a wide "v".
    EXPECT_EQ(wsprintfA(narrow, "%s=%S", "k", L"v"), 3);
    EXPECT_STREQ(narrow, "k=v");
    EXPECT_EQ(wsprintfW(buffer, nullptr), 0);
}

TEST(PrintfFamily, SwprintfTakesThePlatformFormWithoutCountAndTheCFormWithCount) {
    wchar_t buffer[16];
    Fill(buffer);
    EXPECT_EQ(swprintf(buffer, L"%d-%S", 5, "x"), 3);  // the platform's form
    EXPECT_STREQ(buffer, L"5-x");
    // A count of 4 leaves room for three characters and the zero. The cut gives -1 as _snwprintf
    // does, but here the result is terminated.
    EXPECT_EQ(swprintf(buffer, 4, L"%s", L"abcdef"), -1);  // the C form: cut and terminated
    EXPECT_STREQ(buffer, L"abc");
    EXPECT_EQ(swprintf(buffer, _countof(buffer), L"%I64d", static_cast<__int64>(1LL << 40)), 13);
    EXPECT_STREQ(buffer, L"1099511627776");
    EXPECT_EQ(swprintf(buffer, L"%hs", "narrow"), 6);
    EXPECT_EQ(_stprintf(buffer, _T("%s"), _T("t")), 1);
    EXPECT_EQ(CallVswprintf(buffer, L"%s|%S", L"v", "w"), 3);
    EXPECT_STREQ(buffer, L"v|w");
}

TEST(PrintfFamily, SprintfIsThePlatformsToo) {
    char buffer[64];
    // The 15 is ten digits, a bar, one letter, a bar and the two characters of "-1".
    EXPECT_EQ(
        sprintf(buffer, "%I64d|%S|%ld", static_cast<__int64>(5000000000LL), L"w", static_cast<LONG>(-1)), 15);
    EXPECT_STREQ(buffer, "5000000000|w|-1");
    EXPECT_EQ(_scwprintf(L"%s%d", L"abc", 100), 6);
    EXPECT_EQ(_scprintf("%I64u", static_cast<UINT64>(~0ULL)), 20);
}
