/*
 * Checks the text conversions in both directions, their handling of malformed input, and name
 * comparison without case.
 */
#include <gtest/gtest.h>

#include "handset/host/text.h"

TEST(Text, RoundTripsThroughUtf8AndUtf16) {
    const std::wstring samples[] = {L"", L"plain", L"Gr\u00fc\u00dfe", L"\u4e2d\u6587", L"\U0001F600 smile"};
    for (const auto& s : samples) {
        EXPECT_EQ(hs::FromUtf8(hs::ToUtf8(s)), s);
        EXPECT_EQ(hs::FromUtf16(hs::ToUtf16(s)), s);
        EXPECT_EQ(hs::FromUtf16LeBytes(hs::ToUtf16LeBytes(s)), s);
    }
    // A character above U+FFFF takes a surrogate pair, hence two units.
    EXPECT_EQ(hs::ToUtf16(L"\U0001F600").size(), 2u);
}

TEST(Text, InvalidInputBecomesReplacementCharacters) {
    EXPECT_EQ(hs::FromUtf8("a\xff" "b"), L"a\ufffdb");
    // Each of the two bytes left of a three-byte sequence gives its own replacement character.
    EXPECT_EQ(hs::FromUtf8("\xe4\xb8"), L"\ufffd\ufffd");   // cut sequence
    EXPECT_EQ(hs::FromUtf8("\xc0\x80"), L"\ufffd\ufffd");   // overlong NUL
    EXPECT_EQ(hs::FromUtf16(u"\xd800x"), L"\ufffdx");       // lone surrogate
}

TEST(Text, ComparesNamesWithoutCase) {
    EXPECT_TRUE(hs::EqualsNoCase(L"Software\\Qor", L"SOFTWARE\\qor"));
    EXPECT_TRUE(hs::EqualsNoCase(L"\u00c4rger", L"\u00e4RGER"));
    EXPECT_FALSE(hs::EqualsNoCase(L"abc", L"abd"));
}
