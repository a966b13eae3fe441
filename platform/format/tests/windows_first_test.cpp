// <windows.h> before every standard header: the standard headers that come later still work, and
// the platform's names keep the platform's meaning.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <iostream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

TEST(IncludeOrder, WindowsHeaderFirst) {
    wchar_t wide[32];
    EXPECT_EQ(swprintf(wide, L"%S/%I64d", "a", static_cast<__int64>(1LL << 33)), 12);
    EXPECT_STREQ(wide, L"a/8589934592");
    EXPECT_EQ(swprintf(wide, 3, L"%s", L"abc"), -1);
    char narrow[32];
    EXPECT_EQ(sprintf(narrow, "%ld", static_cast<LONG>(-1)), 2);
    EXPECT_EQ(std::to_wstring(-5L), L"-5");  // the C library's own formatting is untouched
    EXPECT_EQ(std::stol(std::wstring(L"123")), 123);
    std::ostringstream out;
    out << 1.5;
    EXPECT_EQ(out.str(), "1.5");
}
