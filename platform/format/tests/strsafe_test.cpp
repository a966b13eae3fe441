// The safe string functions: checked sizes, terminated results, cuts reported.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {
template <size_t N>
void Fill(wchar_t (&buffer)[N]) {
    // No zero is left in the buffer, so a later string comparison relies on the zero that the
    // tested call wrote.
    std::fill(std::begin(buffer), std::end(buffer), L'#');
}

// Turns variable arguments into the va_list that StringCchVPrintf takes and passes its HRESULT
// through unchanged.
HRESULT VPrintf(wchar_t* dest, size_t cch, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    HRESULT hr = StringCchVPrintf(dest, cch, format, args);
    va_end(args);
    return hr;
}
}  // namespace

TEST(StrSafe, PrintfCutsAndTerminatesWhenTheTextDoesNotFit) {
    struct Row {
        size_t cch;
        HRESULT hr;
        const wchar_t* stored;
    };
    // The size counts the zero. "abc-12" needs 7, a size of 6 keeps five characters, and a size of
    // 1 has room for the zero alone.
    const Row rows[] = {
        {8, S_OK, L"abc-12"},
        {7, S_OK, L"abc-12"},  // exactly the text and its zero
        {6, STRSAFE_E_INSUFFICIENT_BUFFER, L"abc-1"},
        {1, STRSAFE_E_INSUFFICIENT_BUFFER, L""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "cch " << row.cch);
        wchar_t buffer[16];
        Fill(buffer);
        EXPECT_EQ(StringCchPrintfW(buffer, row.cch, L"%s-%d", L"abc", 12), row.hr);
        EXPECT_STREQ(buffer, row.stored);
    }
}

TEST(StrSafe, BadSizesAndNullPointersAreRefusedAndChangeNothing) {
    wchar_t buffer[4];
    Fill(buffer);
    EXPECT_EQ(StringCchPrintfW(buffer, 0, L"x"), STRSAFE_E_INVALID_PARAMETER);
    // The braces make the addition happen in size_t, so the sum goes one past the maximum without
    // wrapping in a narrower type.
    EXPECT_EQ(StringCchPrintfW(buffer, size_t{STRSAFE_MAX_CCH} + 1, L"x"), STRSAFE_E_INVALID_PARAMETER);
    EXPECT_EQ(StringCchPrintfW(buffer, 4, nullptr), STRSAFE_E_INVALID_PARAMETER);
    EXPECT_EQ(StringCchPrintfW(nullptr, 4, L"x"), STRSAFE_E_INVALID_PARAMETER);
    EXPECT_EQ(StringCchCopyW(buffer, 0, L"x"), STRSAFE_E_INVALID_PARAMETER);
    EXPECT_EQ(StringCchCopyW(buffer, 4, nullptr), STRSAFE_E_INVALID_PARAMETER);
    EXPECT_EQ(StringCchCatW(buffer, 0, L"x"), STRSAFE_E_INVALID_PARAMETER);
    // Three bytes hold no whole character of four bytes, so this counts as a size of zero.
    EXPECT_EQ(StringCbCopyW(buffer, sizeof(wchar_t) - 1, L"x"), STRSAFE_E_INVALID_PARAMETER);
    // Each refused call must leave the buffer alone, without even storing a zero at its start.
    for (wchar_t c : buffer) EXPECT_EQ(c, L'#');
}

TEST(StrSafe, FormatOf4096CharactersTakesAtMost4095) {
    static wchar_t buffer[4096];
    // 4095 characters and the zero fill the buffer exactly. One character more is cut back to the
    // same text, but the result reports it.
    std::wstring fits(4095, L'a');
    std::wstring tooLong(4096, L'a');
    EXPECT_EQ(VPrintf(buffer, 4096, L"%s", fits.c_str()), S_OK);
    EXPECT_EQ(VPrintf(buffer, 4096, L"%s", tooLong.c_str()), STRSAFE_E_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::wstring(buffer), fits);
}

TEST(StrSafe, ByteSizesCountFourBytesPerCharacter) {
    wchar_t buffer[4];
    // The 16 bytes are four characters, enough for "abc" and its zero. "abcd" would need 20 bytes.
    EXPECT_EQ(StringCbPrintfW(buffer, sizeof(buffer), L"%s", L"abc"), S_OK);
    EXPECT_EQ(StringCbPrintfW(buffer, sizeof(buffer), L"%s", L"abcd"), STRSAFE_E_INSUFFICIENT_BUFFER);
    EXPECT_STREQ(buffer, L"abc");
    EXPECT_EQ(StringCbCopyW(buffer, sizeof(buffer), L"wxyz"), STRSAFE_E_INSUFFICIENT_BUFFER);
    EXPECT_STREQ(buffer, L"wxy");
    EXPECT_EQ(StringCbCopyW(buffer, 2 * sizeof(wchar_t), L"q"), S_OK);
    EXPECT_EQ(StringCbCatW(buffer, sizeof(buffer), L"rs"), S_OK);
    EXPECT_STREQ(buffer, L"qrs");
    size_t bytes = 0;
    EXPECT_EQ(StringCbLengthW(buffer, sizeof(buffer), &bytes), S_OK);
    // The length also comes back in bytes and leaves out the zero: three characters are 12 bytes.
    EXPECT_EQ(bytes, 3 * sizeof(wchar_t));
}

TEST(StrSafe, CopyAndCatCutAtTheSize) {
    wchar_t buffer[6];
    EXPECT_EQ(StringCchCopyW(buffer, 6, L"hello"), S_OK);
    EXPECT_EQ(StringCchCopyW(buffer, 6, L"hello!"), STRSAFE_E_INSUFFICIENT_BUFFER);
    EXPECT_STREQ(buffer, L"hello");
    // Stopping at the requested 2 characters is not a cut, so the result is S_OK although the
    // source is longer.
    EXPECT_EQ(StringCchCopyNW(buffer, 6, L"abcdef", 2), S_OK);
    EXPECT_STREQ(buffer, L"ab");
    EXPECT_EQ(StringCchCatW(buffer, 6, L"cd"), S_OK);
    EXPECT_STREQ(buffer, L"abcd");
    // Four characters and the zero leave one free cell, so only the 'e' of "efg" is appended.
    EXPECT_EQ(StringCchCatW(buffer, 6, L"efg"), STRSAFE_E_INSUFFICIENT_BUFFER);
    EXPECT_STREQ(buffer, L"abcde");
    EXPECT_EQ(StringCchCatW(buffer, 5, L"x"), STRSAFE_E_INVALID_PARAMETER);  // not terminated within 5
    // The buffer is full, yet appending zero characters succeeds because nothing has to be cut.
    EXPECT_EQ(StringCchCatNW(buffer, 6, L"zz", 0), S_OK);
    // A face name of 32 characters does not fit a 32-character field.
    wchar_t face[32];
    // 32 characters need 33 cells with the zero. The 31 characters of the next call are the most
    // this field can hold.
    EXPECT_EQ(StringCchCopy(face, _countof(face), std::wstring(32, L'F').c_str()),
              STRSAFE_E_INSUFFICIENT_BUFFER);
    EXPECT_EQ(StringCchCopy(face, _countof(face), std::wstring(31, L'F').c_str()), S_OK);
}

TEST(StrSafe, LengthNeedsAZeroWithinTheMaximum) {
    // The start value 99 matches no expected length, so a call that fails to store its result is
    // noticed.
    size_t length = 99;
    EXPECT_EQ(StringCchLength(L"abc", 0x7FFFFFFF, &length), S_OK);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(StringCchLengthW(L"abc", 4, &length), S_OK);
    // Within three characters there is no zero to find, so the call fails and also resets the
    // length to 0.
    EXPECT_EQ(StringCchLengthW(L"abc", 3, &length), STRSAFE_E_INVALID_PARAMETER);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(StringCchLengthW(nullptr, 10, &length), STRSAFE_E_INVALID_PARAMETER);
    EXPECT_EQ(StringCchLengthW(L"abc", size_t{STRSAFE_MAX_CCH} + 1, &length), STRSAFE_E_INVALID_PARAMETER);
    // The length pointer may be null when the caller only wants to know whether the string ends
    // within the maximum.
    EXPECT_EQ(StringCchLengthW(L"abc", 10, nullptr), S_OK);
}

TEST(StrSafe, NarrowFormsFollowTheSameRules) {
    char buffer[4];
    // In a narrow format %S takes a wide string. "ab", the digit and the zero fill the four cells
    // exactly.
    EXPECT_EQ(StringCchPrintfA(buffer, 4, "%S%d", L"ab", 1), S_OK);
    EXPECT_STREQ(buffer, "ab1");
    EXPECT_EQ(StringCchCopyA(buffer, 4, "abcd"), STRSAFE_E_INSUFFICIENT_BUFFER);
    EXPECT_STREQ(buffer, "abc");
    size_t length = 0;
    EXPECT_EQ(StringCchLengthA(buffer, 4, &length), S_OK);
    EXPECT_EQ(length, 3u);
}
