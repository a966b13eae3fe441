// The standard headers before <windows.h>: the platform's names still win where the system calls them.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

#include <windows.h>

TEST(IncludeOrder, StandardHeadersFirst) {
    wchar_t wide[32];
    EXPECT_EQ(swprintf(wide, L"%hs%ld", "n", static_cast<LONG>(-3)), 3);
    EXPECT_STREQ(wide, L"n-3");
    EXPECT_EQ(swprintf(wide, _countof(wide), L"%S", "x"), 1);
    char narrow[8];
    EXPECT_EQ(sprintf(narrow, "%S", L"w"), 1);
    EXPECT_STREQ(narrow, "w");
    EXPECT_EQ(wcstombs(narrow, L"\u20ac", sizeof(narrow)), 1u);
    EXPECT_EQ(static_cast<unsigned char>(narrow[0]), 0x80);
    wchar_t text[] = L"a b";
    EXPECT_STREQ(wcstok(text, L" "), L"a");
}
