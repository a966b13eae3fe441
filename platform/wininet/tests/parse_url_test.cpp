/*
 * Checks PARSE_ESCAPE through a table of inputs, flags and expected texts, then the edges: a
 * buffer that is too small, one that fits exactly, and an action that is refused.
 */
#include <gtest/gtest.h>

#include <string>

#include "windows.h"
#include "handset/wininet.h"

namespace {

struct EscapeCase {
    const wchar_t* in;
    DWORD flags;
    const wchar_t* out;
};

TEST(ParseUrl, EscapesUnsafeCharacters) {
    const DWORD kWeather = URL_ESCAPE_UNSAFE | URL_ESCAPE_SEGMENT_ONLY;
    const EscapeCase cases[] = {
        {L"EUR|DE|GM003|BERLIN", kWeather, L"EUR%7CDE%7CGM003%7CBERLIN"},
        {L"New York", kWeather, L"New%20York"},
        {L"a/b?c#d", kWeather, L"a%2Fb%3Fc%23d"},
        {L"a/b?c", URL_ESCAPE_UNSAFE, L"a/b?c"},
        {L"50%", kWeather, L"50%"},
        {L"50%", URL_ESCAPE_PERCENT, L"50%25"},
        {L"Z\u00fcrich", kWeather, L"Z%C3%BCrich"},
        {L"-._~09azAZ", kWeather, L"-._~09azAZ"},
        {L"", kWeather, L""},
    };
    for (const auto& c : cases) {
        // The '?' makes the empty input a real check: the result compares equal to "" just when
        // the call wrote the NUL itself.
        wchar_t out[260] = {L'?'};
        DWORD length = 0;
        EXPECT_EQ(CoInternetParseUrl(c.in, PARSE_ESCAPE, c.flags, out, 260, &length, 0), S_OK) << c.in;
        EXPECT_STREQ(out, c.out) << c.in;
        EXPECT_EQ(length, wcslen(c.out));
    }
}

TEST(ParseUrl, TooSmallBufferAndOtherActions) {
    wchar_t out[4] = {};
    DWORD length = 0;
    EXPECT_EQ(CoInternetParseUrl(L"a b", PARSE_ESCAPE, URL_ESCAPE_UNSAFE, out, 4, &length, 0), E_POINTER);
    // "a%20b" has five characters, and the length is reported although the buffer was refused.
    EXPECT_EQ(length, 5u);
    // Two characters and the NUL fill the three places exactly.
    EXPECT_EQ(CoInternetParseUrl(L"ab", PARSE_ESCAPE, URL_ESCAPE_UNSAFE, out, 3, &length, 0), S_OK);
    EXPECT_EQ(CoInternetParseUrl(L"ab", PARSE_CANONICALIZE, 0, out, 4, &length, 0), E_NOTIMPL);
}

}  // namespace
