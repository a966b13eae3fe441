// The formatter's conversions, one row per case: the format, its arguments and the text expected.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cmath>
#include <string>

#include "handset/base.h"
#include "handset/host/format.h"

namespace {

// Checks the formatter's wide and narrow entry points against expected text, and its fixed-buffer
// form against capacity limits. The W and N macros do the formatting while a table is being built,
// so a row already holds both the actual and the expected text when the loop compares them. The
// source line and the format are kept only to name the row that failed. The last test calls
// VFormatInto directly, since the macros cannot show what happens at the end of a buffer.
struct WideRow {
    int line;
    const wchar_t* format;
    std::wstring actual;
    std::wstring expected;
};

struct NarrowRow {
    int line;
    const char* format;
    std::string actual;
    std::string expected;
};

// __LINE__ gives the line where the macro is used, which identifies the row. The ## before
// __VA_ARGS__ removes the comma when a format has no arguments, as in the row for "%%". The
// expected text is written first but stored last.
#define W(expected, fmt, ...)                                           \
    WideRow {                                                           \
        __LINE__, fmt, hs::format::Format(fmt, ##__VA_ARGS__), expected \
    }
// The narrow twin, with the result of FormatNarrow as the actual text.
#define N(expected, fmt, ...)                                                 \
    NarrowRow {                                                               \
        __LINE__, fmt, hs::format::FormatNarrow(fmt, ##__VA_ARGS__), expected \
    }

// Null pointers with a string type, so that the rows pass an argument of the width their
// conversion expects.
const wchar_t* const kNullWide = nullptr;
const char* const kNullNarrow = nullptr;
// Only the address is printed, and nothing is read through it. Its four digits are padded to two
// per byte of a pointer, so 8-byte pointers give twelve zeros and then 1234.
void* const kPointer = reinterpret_cast<void*>(static_cast<uintptr_t>(0x1234));
// %p prints every digit of the pointer.
const std::wstring kPointerText = std::wstring(2 * sizeof(void*) - 4, L'0') + L"1234";

}  // namespace

// In a wide format %s takes wide text and %S narrow text, and an h or l before either letter
// settles the width. Narrow text is read in the system code page, so byte 80 becomes the euro
// sign. The row "%I64d then %d" checks that a 64-bit argument is consumed whole, as the 7 after it
// would come out wrong otherwise.
TEST(Formatter, WideFormatsHaveThePlatformsMeaning) {
    // 70000 under %hd keeps its low 16 bits, 70000 - 65536 = 4464, and 255 under %hhd becomes -1.
    // A precision switches off zero padding for integers, so "%05.3d" turns 7 into 007 with two
    // blanks before it. A negative width from * means left alignment, and a negative precision
    // counts as none. "%ul" is %u followed by a plain l. An unknown conversion loses its percent
    // sign and keeps its letter, a percent sign at the end vanishes, and %n prints nothing.
    const WideRow rows[] = {
        // Strings: %s and %ls wide, %S and %hs narrow (in the system code page).
        W(L"wide", L"%s", L"wide"),
        W(L"wide", L"%ls", L"wide"),
        W(L"wide", L"%ws", L"wide"),
        W(L"narrow", L"%S", "narrow"),
        W(L"narrow", L"%hs", "narrow"),
        W(L"\u20ac 5 caf\u00e9", L"%S", "\x80 5 caf\xe9"),
        W(L"wide narrow", L"%lS %hS", L"wide", "narrow"),
        W(L"\U0001F600!", L"%s!", L"\U0001F600"),
        // Characters: %c wide, %C and %hc narrow.
        W(L"\u00e9", L"%c", L'\u00e9'),
        W(L"\U0001F600", L"%c", L'\U0001F600'),
        W(L"x", L"%C", 'x'),
        W(L"y", L"%hc", 'y'),
        W(L"z", L"%lc", L'z'),
        W(L"\u20ac", L"%C", '\x80'),
        // 64-bit conversions beyond 32 bits, and the argument after one.
        W(L"-123456789012345", L"%I64d", static_cast<__int64>(-123456789012345LL)),
        W(L"18446744073709551615", L"%I64u", static_cast<UINT64>(~0ULL)),
        W(L"123456789abcdef", L"%I64x", static_cast<UINT64>(0x123456789abcdefULL)),
        W(L"123456789ABCDEF", L"%I64X", static_cast<UINT64>(0x123456789abcdefULL)),
        W(L"1099511627776 then 7", L"%I64d then %d", static_cast<__int64>(1LL << 40), 7),
        W(L"5000000000", L"%lld", 5000000000LL),
        W(L"5000000000", L"%Iu", static_cast<size_t>(5000000000ULL)),
        W(L"5000000000", L"%zu", static_cast<size_t>(5000000000ULL)),
        W(L"-3", L"%I32d", -3),
        // 32-bit LONG and DWORD.
        W(L"-5", L"%ld", static_cast<LONG>(-5)),
        W(L"4294967295", L"%lu", static_cast<DWORD>(0xFFFFFFFF)),
        W(L"ffffffff", L"%x", static_cast<DWORD>(0xFFFFFFFF)),
        W(L"FFFFFFFF", L"%lX", static_cast<DWORD>(0xFFFFFFFF)),
        W(L"-2147483648", L"%d", INT_MIN),
        W(L"4294967295", L"%u", -1),
        W(L"4464 65535 -1", L"%hd %hu %hhd", 70000, 65535, 255),
        W(L"0409", L"%.4x", 0x409),
        W(L"0000BEEF", L"%08X", 0xBEEF),
        W(L"17", L"%o", 15),
        W(L"7 -7", L"%i %i", 7, -7),
        // Flags, width and precision.
        W(L"   42", L"%5d", 42),
        W(L"42   |", L"%-5d|", 42),
        W(L"-0042", L"%05d", -42),
        W(L"+5 -5", L"%+d %+d", 5, -5),
        W(L" 5", L"% d", 5),
        W(L"007", L"%.3d", 7),
        W(L"05", L"%.2d", 5),
        W(L"[]", L"[%.0d]", 0),
        W(L"  007", L"%05.3d", 7),
        W(L"0xff 0XFF 0", L"%#x %#X %#x", 255, 255, 0),
        W(L"010 0", L"%#o %#o", 8, 0),
        W(L"    42", L"%*d", 6, 42),
        W(L"7   |", L"%-*d|", 4, 7),
        W(L"7   |", L"%*d|", -4, 7),
        W(L"0005", L"%.*d", 4, 5),
        W(L"abc", L"%.*s", 3, L"abcdef"),
        W(L"abcdef", L"%.*s", -1, L"abcdef"),
        W(L"    ab|", L"%*.*s|", 6, 2, L"abc"),
        W(L"       abc|", L"%10s|", L"abc"),
        W(L"abc       |", L"%-10s|", L"abc"),
        W(L"ab", L"%.2S", "abc"),
        W(L"000ab", L"%05s", L"ab"),
        W(L"  x|x  |", L"%3c|%-3c|", L'x', L'x'),
        // Pointers, NULL strings, percent signs, what is no conversion.
        W(kPointerText, L"%p", kPointer),
        W(L"0x" + kPointerText + L" url", L"0x%08p %s", kPointer, L"url"),
        W(L"(null)", L"%s", kNullWide),
        W(L"(null)", L"%S", kNullNarrow),
        W(L"(nu", L"%.3s", kNullWide),
        W(L"%", L"%%"),
        W(L"50 %", L"%d %%", 50),
        W(L"0l", L"%ul", 0u),
        W(L"y", L"%y"),
        W(L"abc", L"abc%"),
        W(L"abc", L"ab%nc", static_cast<int*>(nullptr)),
        // Floating point as the system prints it.
        W(L"3.1", L"%.1f", 3.14159),
        W(L"1.500000", L"%f", 1.5),
        W(L"-122.4194155", L"%.7f", -122.4194155),
        W(L"1.500000", L"%7f", 1.5),
        W(L" 1.5", L"% g", 1.5),
        W(L"     3.142", L"%10.3f", 3.14159),
        W(L"2.50    |", L"%-8.2f|", 2.5),
        W(L"+2.00", L"%+.2f", 2.0),
        W(L"-02.3", L"%05.1f", -2.3),
        W(L"3.", L"%#.0f", 3.0),
        W(L"1.234568e+04 1.234568E+04", L"%e %E", 12345.678, 12345.678),
        W(L"0.0001 1e-05 1.23457e+08 100", L"%g %g %g %g", 0.0001, 1e-5, 123456789.0, 100.0),
        W(L"1E-10 100.000", L"%G %#g", 1e-10, 100.0),
        W(L"inf -inf INF", L"%f %f %F", INFINITY, -INFINITY, INFINITY),
        W(L"nan", L"%f", NAN),
        W(L"0x1.8p+1", L"%a", 3.0),
        W(L"3.7", L"%d.%d", 3, 7),
        // Line formats of the system's logs.
        W(L"[09:05:07:042][Pelara2D][qorFrame][Error][Frame.cpp#120][1234]hello\n",
          L"[%02d:%02d:%02d:%03d][%s][%s][%s][%s#%d][%u]%s\n", 9, 5, 7, 42, L"Pelara2D", L"qorFrame",
          L"Error", L"Frame.cpp", 120, 1234u, L"hello"),
        W(L"[10:00:59][Pelara2D.exe][Version : 1.2.3.4]\r\n",
          L"[%02d:%02d:%02d][%s.exe][Version : %d.%d.%d.%d]\r\n", 10, 0, 59, L"Pelara2D", 1, 2, 3, 4),
        W(L"P2D[14:05.09 123, 98765]\tgo", L"P2D[%.2d:%.2d.%.2d %d, %d]\t%s", 14, 5, 9, 123, 98765, L"go"),
        W(L"[RevInfo] 01:02:03(5000000000) thr 0x0000ABCD : ab\t(f.cpp,9)\r\n",
          L"%s %s thr 0x%08X : %s%s\t(%s,%d)\r\n", L"[RevInfo]", L"01:02:03(5000000000)", 0xABCDu, L"a", L"b",
          L"f.cpp", 9),
        W(L"01:02:03(5000000000)", L"%02u:%02u:%02u(%I64d)", 1u, 2u, 3u, static_cast<__int64>(5000000000LL)),
        W(L"gCLLService.fnGetLongiLati(13.400000, 52.520000) nRet = 0",
          L"gCLLService.fnGetLongiLati(%f, %f) nRet = %d", 13.4, 52.52, 0),
        W(L"StringCchCopy FAIL, hr=0x8007007a", L"StringCchCopy FAIL, hr=0x%x",
          static_cast<HRESULT>(0x8007007A)),
    };
    for (const auto& row : rows) {
        // The trace adds the format, since the comparison below shows only the two results.
        SCOPED_TRACE(::testing::Message() << "line " << row.line << ": " << row.format);
        EXPECT_EQ(row.actual, row.expected);
    }
}

// In a narrow format the letters swap roles: %s takes narrow text and %S wide text. Wide text is
// converted to the system code page, so the euro sign becomes byte 80 and U+4E2D, which has no
// byte there, becomes "?".
TEST(Formatter, NarrowFormatsHaveThePlatformsMeaning) {
    // The pointer text holds only digits, so copying it character by character into a narrow
    // string loses nothing. In "%4.2s" the precision first cuts "abc" to "ab", then the width pads
    // it to four.
    const NarrowRow rows[] = {
        N("narrow", "%s", "narrow"),
        N("narrow", "%hs", "narrow"),
        N("wide", "%S", L"wide"),
        N("wide", "%ls", L"wide"),
        N("\x80 caf\xe9", "%S", L"\u20ac caf\u00e9"),
        N("?", "%S", L"\u4e2d"),
        N("a", "%c", 'a'),
        N("\xe9", "%C", L'\u00e9'),
        N("x", "%lc", L'x'),
        N("-123456789012345", "%I64d", static_cast<__int64>(-123456789012345LL)),
        N("-7", "%ld", static_cast<LONG>(-7)),
        N("ffffffff", "%x", static_cast<DWORD>(0xFFFFFFFF)),
        N(std::string(kPointerText.begin(), kPointerText.end()), "%p", kPointer),
        N("(null) (null)", "%s %S", kNullNarrow, kNullWide),
        N("100%", "%d%%", 100),
        N("3.1", "%.1f", 3.14159),
        N("14:05.09 123\t", "%.2d:%.2d.%.2d %d\t", 14, 5, 9, 123),
        N("  ab|", "%4.2s|", "abc"),
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "line " << row.line << ": " << row.format);
        EXPECT_EQ(row.actual, row.expected);
    }
}

TEST(Formatter, FixedBufferKeepsWhatFitsAndReportsTheWholeLength) {
    wchar_t buffer[8];
    // The filler makes a write beyond the allowed capacity visible.
    std::fill(std::begin(buffer), std::end(buffer), L'#');
    // VFormatInto takes a va_list, so this variadic lambda builds one from its own arguments. The
    // format is the last named parameter, which va_start requires.
    auto into = [&](size_t capacity, const wchar_t* format, ...) {
        va_list args;
        va_start(args, format);
        size_t n = hs::format::VFormatInto(buffer, capacity, format, args);
        va_end(args);
        return n;
    };
    // Six characters and the terminator fit in 8 elements.
    EXPECT_EQ(into(8, L"%s-%d", L"abc", 12), 6u);
    EXPECT_EQ(std::wstring(buffer), L"abc-12");
    std::fill(std::begin(buffer), std::end(buffer), L'#');
    // A capacity of 4 holds three characters and the terminator, yet the result is still 6. A
    // caller detects the cut by a result that is not below the capacity.
    EXPECT_EQ(into(4, L"%s-%d", L"abc", 12), 6u);
    EXPECT_EQ(std::wstring(buffer), L"abc");
    // The first element past the capacity must still hold the filler.
    EXPECT_EQ(buffer[4], L'#');
    EXPECT_EQ(into(0, L"%d", 12345), 5u);  // only measures
}
