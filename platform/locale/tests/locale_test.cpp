/*
 * Checks the date and time formatters, the locale information call and the default-language calls
 * through their public functions. Small helpers build a SYSTEMTIME, call a function with a roomy
 * buffer and return its text, so that tables of cases can compare whole strings. Buffer sizes,
 * error codes and untouched buffers are checked with direct calls instead. The settings tests
 * write language values to the registry, which the code under test reads again at each call. Cases
 * that expect US English from a default locale need those values to be absent, zero or US English
 * when they run.
 */
#include <gtest/gtest.h>

#include <string>

#include "handset/clock.h"
#include "handset/locale.h"
#include "handset/registry.h"

namespace {

SYSTEMTIME At(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0) {
    SYSTEMTIME t{};
    t.wYear = y;
    t.wMonth = mo;
    t.wDay = d;
    t.wHour = h;
    t.wMinute = mi;
    t.wSecond = s;
    return t;  // wDayOfWeek left 0 on purpose: the formatter works it out
}

// Returns the formatted date and checks that the reported count is the text length plus the
// terminator. These are EXPECT checks because an ASSERT can only be used in a function returning
// void; after a failure the zeroed buffer gives an empty string.
std::wstring Date(LCID lcid, DWORD flags, const SYSTEMTIME& t, const WCHAR* picture) {
    WCHAR buffer[128] = {};
    int n = GetDateFormatW(lcid, flags, &t, picture, buffer, 128);
    EXPECT_GT(n, 0) << "error " << GetLastError();
    EXPECT_EQ(static_cast<size_t>(n), std::wcslen(buffer) + 1);
    return buffer;
}

std::wstring Time(LCID lcid, DWORD flags, const SYSTEMTIME& t, const WCHAR* picture) {
    WCHAR buffer[128] = {};
    int n = GetTimeFormatW(lcid, flags, &t, picture, buffer, 128);
    EXPECT_GT(n, 0) << "error " << GetLastError();
    return buffer;
}

// A successful call reports at least 1, for the terminator, so an empty text passes the check as
// well.
std::wstring Info(LCID lcid, LCTYPE type) {
    WCHAR buffer[128] = {};
    EXPECT_GT(GetLocaleInfoW(lcid, type, buffer, 128), 0) << std::hex << type;
    return buffer;
}

// Creates the key if it is missing and stores a REG_DWORD, the type the settings reader insists
// on. A failed ASSERT leaves only this helper; the calling test goes on.
void SetDword(HKEY root, const WCHAR* path, const WCHAR* name, DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// SORT_DEFAULT is zero, so these LCIDs equal their language ids: 0x0409, 0x0404 and 0x0804.
constexpr LCID kUs = MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT);
constexpr LCID kTaiwan = MAKELCID(MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_TRADITIONAL), SORT_DEFAULT);
constexpr LCID kPrc = MAKELCID(MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED), SORT_DEFAULT);

// The length of a run of letters picks the form: for 2009, y gives 9 and yy gives 09, while MMMMM
// gives the same as MMMM and yyy the same as yyyy. Quoted text is copied, a doubled quote gives
// one quote, an unclosed quote runs to the end, and a letter with no meaning, such as x, stays as
// it is.
TEST(LocaleDateFormat, PicturesGiveTheirText) {
    struct Case {
        LCID lcid;
        const WCHAR* picture;
        SYSTEMTIME t;
        const WCHAR* text;
    } cases[] = {
        {0, L"MMM dd, yyyy", At(2026, 3, 5), L"Mar 05, 2026"},
        {kUs, L"d/M/y yy", At(2009, 1, 7), L"7/1/9 09"},
        {kUs, L"dddd ddd dd d", At(2024, 2, 29), L"Thursday Thu 29 29"},  // leap day
        {kUs, L"MMMM MMMMM MM M", At(2026, 12, 1), L"December December 12 12"},
        {kUs, L"gg yyyy yyy", At(1999, 6, 1), L"A.D. 1999 1999"},
        {LOCALE_SYSTEM_DEFAULT, L"MMMM yyyy", At(2026, 11, 1), L"November 2026"},
        {kUs, L"'day' d 'o''clock' '' x", At(2026, 1, 2), L"day 2 o'clock ' x"},
        {kUs, L"'unclosed d", At(2026, 1, 2), L"unclosed d"},
        {kTaiwan, L"yyyy'年'M'月'd'日' dddd ddd", At(2026, 12, 20), L"2026年12月20日 星期日 週日"},
        {kPrc, L"ddd MMM MMMM gg", At(2026, 12, 21), L"周一 12月 十二月 公元"},
        {kUs, L"", At(2026, 1, 1), L""},
    };
    // The weekday must come from the date: At leaves wDayOfWeek at 0, which means Sunday, yet 29
    // February 2024 has to print as Thursday.
    for (const Case& c : cases) EXPECT_EQ(Date(c.lcid, 0, c.t, c.picture), c.text) << c.picture;
}

// With no picture the flags select one of the locale's own, and no flag at all means the short
// date.
TEST(LocaleDateFormat, FlagsChooseTheLocalePictures) {
    // A day above 12 cannot pass for a month, so a swapped order would show in the text.
    SYSTEMTIME t = At(2026, 12, 20);
    EXPECT_EQ(Date(kUs, 0, t, nullptr), L"12/20/2026");
    EXPECT_EQ(Date(kUs, DATE_SHORTDATE, t, nullptr), L"12/20/2026");
    EXPECT_EQ(Date(kUs, DATE_LONGDATE | LOCALE_NOUSEROVERRIDE, t, nullptr), L"Sunday, December 20, 2026");
    EXPECT_EQ(Date(kTaiwan, DATE_SHORTDATE, t, nullptr), L"2026/12/20");
    EXPECT_EQ(Date(kPrc, DATE_LONGDATE, t, nullptr), L"2026年12月20日");
    EXPECT_EQ(Date(LOCALE_INVARIANT, DATE_SHORTDATE, t, nullptr), L"12/20/2026");
}

// Two kinds of error are told apart. Flags that clash with each other or with a given picture, or
// that are unknown, give ERROR_INVALID_FLAGS; impossible dates and unknown locales give
// ERROR_INVALID_PARAMETER. 2026 is no leap year, so 29 February fails, and 1600 lies just before
// 1601, the first year of Windows file time. The last case has a known language but a sort id of
// 5.
TEST(LocaleDateFormat, BadInputFailsAndLeavesTheBuffer) {
    struct Case {
        LCID lcid;
        DWORD flags;
        SYSTEMTIME t;
        const WCHAR* picture;
        DWORD error;
    } cases[] = {
        {kUs, DATE_SHORTDATE, At(2026, 1, 1), L"d", ERROR_INVALID_FLAGS},
        {kUs, DATE_SHORTDATE | DATE_LONGDATE, At(2026, 1, 1), nullptr, ERROR_INVALID_FLAGS},
        {kUs, 0x100, At(2026, 1, 1), nullptr, ERROR_INVALID_FLAGS},
        {kUs, 0, At(2026, 2, 29), nullptr, ERROR_INVALID_PARAMETER},
        {kUs, 0, At(2026, 13, 1), nullptr, ERROR_INVALID_PARAMETER},
        {kUs, 0, At(2026, 4, 0), nullptr, ERROR_INVALID_PARAMETER},
        {kUs, 0, At(1600, 1, 1), nullptr, ERROR_INVALID_PARAMETER},
        {0x0410, 0, At(2026, 1, 1), nullptr, ERROR_INVALID_PARAMETER},  // no Italian tables
        {MAKELCID(kUs, 5), 0, At(2026, 1, 1), nullptr, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        WCHAR buffer[16] = L"keep";
        // Clears the error first, so that a code left by the previous case cannot satisfy the
        // check.
        SetLastError(0);
        EXPECT_EQ(GetDateFormatW(c.lcid, c.flags, &c.t, c.picture, buffer, 16), 0);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_STREQ(buffer, L"keep");
    }
}

// "Mar 05, 2026" has 12 characters, so 13 units are needed with the terminator. A query with size
// 0 says so, a buffer of 13 just fits, and one of 12 fails without being written.
TEST(LocaleDateFormat, BufferContract) {
    SYSTEMTIME t = At(2026, 3, 5);
    EXPECT_EQ(GetDateFormatW(kUs, 0, &t, L"MMM dd, yyyy", nullptr, 0), 13);
    WCHAR exact[13];
    EXPECT_EQ(GetDateFormatW(kUs, 0, &t, L"MMM dd, yyyy", exact, 13), 13);
    EXPECT_STREQ(exact, L"Mar 05, 2026");
    WCHAR small[12] = L"keep";
    SetLastError(0);
    EXPECT_EQ(GetDateFormatW(kUs, 0, &t, L"MMM dd, yyyy", small, 12), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_STREQ(small, L"keep");
    // A null buffer is accepted only together with size 0; a positive size makes it a bad
    // parameter, as does a negative size with a real buffer.
    EXPECT_EQ(GetDateFormatW(kUs, 0, &t, nullptr, nullptr, 5), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(GetDateFormatW(kUs, 0, &t, nullptr, small, -1), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// A null SYSTEMTIME pointer makes both formatters take the current local time, so the test sets
// the clock first.
TEST(LocaleDateFormat, NoDateMeansTheHandsetLocalTime) {
    SYSTEMTIME set = At(2030, 7, 4, 9, 5, 0);
    ASSERT_TRUE(SetLocalTime(&set));
    WCHAR date[32] = {};
    ASSERT_GT(GetDateFormatW(kUs, 0, nullptr, L"yyyy-MM-dd", date, 32), 0);
    WCHAR time[32] = {};
    ASSERT_GT(GetTimeFormatW(kUs, 0, nullptr, L"HH:mm", time, 32), 0);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    // The clock runs on; compare with what it says now, not with what was set.
    EXPECT_EQ(Date(kUs, 0, now, L"yyyy-MM-dd"), date);
    // Only the hour is compared, because the minute may change between setting the clock and
    // reading it. Starting at 09:05 leaves 55 minutes before the hour turns.
    EXPECT_EQ(std::wstring(time).substr(0, 3), L"09:");
}

// On the 12-hour clock midnight and noon are both 12, and 13:45 becomes 01:45; H shows hour 0 as
// it is. Flags that remove a part also remove what joined it: 9:03:04 AM without seconds is 9:03
// AM, and the Taiwan time without its leading marker has no space left in front.
// TIME_FORCE24HOURFORMAT changes the hour but keeps the marker, hence 21:03:04 PM.
TEST(LocaleTimeFormat, PicturesAndFlags) {
    struct Case {
        LCID lcid;
        DWORD flags;
        SYSTEMTIME t;
        const WCHAR* picture;
        const WCHAR* text;
    } cases[] = {
        {kUs, 0, At(2026, 1, 1, 0, 5, 9), L"h hh H HH m mm s ss t tt", L"12 12 0 00 5 05 9 09 A AM"},
        {kUs, 0, At(2026, 1, 1, 13, 45, 0), L"hh':'mm tt", L"01:45 PM"},
        {kUs, 0, At(2026, 1, 1, 12, 0, 0), L"h:mm tt", L"12:00 PM"},
        {kUs, TIME_NOSECONDS, At(2026, 1, 1, 23, 7, 0), L"hhmm", L"1107"},
        {kUs, TIME_NOSECONDS, At(2026, 1, 1, 23, 7, 0), L"HHmm", L"2307"},
        {kUs, 0, At(2026, 1, 1, 9, 3, 4), nullptr, L"9:03:04 AM"},
        {kUs, TIME_NOSECONDS, At(2026, 1, 1, 9, 3, 4), nullptr, L"9:03 AM"},
        {kUs, LOCALE_NOUSEROVERRIDE | TIME_NOSECONDS, At(2026, 1, 1, 18, 30, 0), nullptr, L"6:30 PM"},
        {kUs, TIME_NOMINUTESORSECONDS, At(2026, 1, 1, 9, 3, 4), nullptr, L"9 AM"},
        {kUs, TIME_NOTIMEMARKER, At(2026, 1, 1, 21, 3, 4), nullptr, L"9:03:04"},
        {kUs, TIME_FORCE24HOURFORMAT, At(2026, 1, 1, 21, 3, 4), nullptr, L"21:03:04 PM"},
        {kUs, TIME_NOSECONDS | TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT, At(2026, 1, 1, 21, 3, 4), nullptr,
         L"21:03"},
        {kTaiwan, 0, At(2026, 1, 1, 15, 3, 4), nullptr, L"下午 03:03:04"},
        {kTaiwan, TIME_NOTIMEMARKER | TIME_NOSECONDS, At(2026, 1, 1, 15, 3, 4), nullptr, L"03:03"},
        {kPrc, TIME_NOSECONDS, At(2026, 1, 1, 15, 3, 4), nullptr, L"15:03"},
        {LOCALE_INVARIANT, 0, At(2026, 1, 1, 7, 8, 9), nullptr, L"07:08:09"},
        {kUs, 0, At(2026, 1, 1, 7, 8, 9), L"'h' h 'at' mm", L"h 7 at 08"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Time(c.lcid, c.flags, c.t, c.picture), c.text)
            << (c.picture ? c.picture : L"(locale)") << " " << c.flags;
}

// Hour 24 is out of range, as hours run from 0 to 23, and 0x10 is the bit above the four TIME_
// flags.
TEST(LocaleTimeFormat, BadInputAndBufferContract) {
    SYSTEMTIME late = At(2026, 1, 1, 24, 0, 0);
    WCHAR buffer[8] = L"keep";
    EXPECT_EQ(GetTimeFormatW(kUs, 0, &late, nullptr, buffer, 8), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    SYSTEMTIME t = At(2026, 1, 1, 9, 3, 4);
    EXPECT_EQ(GetTimeFormatW(kUs, 0x10, &t, nullptr, buffer, 8), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
    EXPECT_EQ(GetTimeFormatW(kUs, 0, &t, nullptr, nullptr, 0), 11);  // "9:03:04 AM"
    EXPECT_EQ(GetTimeFormatW(kUs, 0, &t, nullptr, buffer, 8), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // The same buffer went through the failed calls above, so this one check covers them all.
    EXPECT_STREQ(buffer, L"keep");
    // Four digits and the terminator fill this buffer exactly.
    WCHAR four[5];
    EXPECT_EQ(GetTimeFormatW(LOCALE_SYSTEM_DEFAULT, TIME_NOSECONDS, &t, L"hhmm", four, 5), 5);
    EXPECT_STREQ(four, L"0903");
}

// Numeric types are read here as decimal text, so the clock setting arrives as "0" or "1". The
// week's first day counts from Monday as 0, which makes 6 Sunday, while the day names count from
// 1, so Sunday is LOCALE_SDAYNAME7.
TEST(LocaleInfo, ReadsTheLocaleTables) {
    struct Case {
        LCID lcid;
        LCTYPE type;
        const WCHAR* text;
    } cases[] = {
        {LOCALE_SYSTEM_DEFAULT, LOCALE_ITIME, L"0"},
        {kUs, LOCALE_S1159, L"AM"},
        {kUs, LOCALE_S2359, L"PM"},
        {kUs, LOCALE_SLONGDATE, L"dddd, MMMM dd, yyyy"},
        {kUs, LOCALE_SSHORTDATE, L"M/d/yyyy"},
        {kUs, LOCALE_STIMEFORMAT | LOCALE_NOUSEROVERRIDE, L"h:mm:ss tt"},
        {kUs, LOCALE_ILDATE, L"0"},
        {kUs, LOCALE_STIME, L":"},
        {kUs, LOCALE_SDECIMAL, L"."},
        {kUs, LOCALE_IFIRSTDAYOFWEEK, L"6"},
        {kUs, LOCALE_SDAYNAME1, L"Monday"},
        {kUs, LOCALE_SDAYNAME7, L"Sunday"},
        {kUs, LOCALE_SABBREVDAYNAME3, L"Wed"},
        {kUs, LOCALE_SMONTHNAME12, L"December"},
        {kUs, LOCALE_SABBREVMONTHNAME9, L"Sep"},
        {kTaiwan, LOCALE_S1159, L"上午"},
        {kTaiwan, LOCALE_ILDATE, L"2"},
        {kTaiwan, LOCALE_SLONGDATE, L"yyyy'年'M'月'd'日'"},
        {kPrc, LOCALE_ITIME, L"1"},
        {kPrc, LOCALE_SMONTHNAME11, L"十一月"},
    };
    for (const Case& c : cases) EXPECT_EQ(Info(c.lcid, c.type), c.text) << std::hex << c.type;

    // Starts at a value the call must replace, so a success that wrote nothing would be noticed.
    // The size is passed in WCHARs even though the buffer is really a DWORD.
    DWORD number = 99;
    EXPECT_EQ(GetLocaleInfoW(kPrc, LOCALE_ITIME | LOCALE_RETURN_NUMBER, reinterpret_cast<LPWSTR>(&number),
                             sizeof number / sizeof(WCHAR)),
              static_cast<int>(sizeof(DWORD) / sizeof(WCHAR)));
    EXPECT_EQ(number, 1u);
}

TEST(LocaleInfo, BufferContractAndBadInput) {
    // The picture "dddd, MMMM dd, yyyy" has 19 characters; the terminator makes 20.
    EXPECT_EQ(GetLocaleInfoW(kUs, LOCALE_SLONGDATE, nullptr, 0), 20);
    WCHAR small[4] = L"abc";
    EXPECT_EQ(GetLocaleInfoW(kUs, LOCALE_SLONGDATE, small, 4), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_STREQ(small, L"abc");
    WCHAR two[2];
    // One digit and its terminator are 2 units, so this is the smallest buffer that works for the
    // text form.
    EXPECT_EQ(GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_ITIME, two, 2), 2);  // the pickers' buffer
    EXPECT_STREQ(two, L"0");
    EXPECT_EQ(GetLocaleInfoW(kUs, 0x7777, small, 4), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
    // The AM marker exists as text but not as a number, so asking for a number is a flags error,
    // the same as for the unknown type above.
    EXPECT_EQ(GetLocaleInfoW(kUs, LOCALE_S1159 | LOCALE_RETURN_NUMBER, small, 4), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
    // The locale is resolved before the type is looked up, so an unknown locale reports a
    // parameter error.
    EXPECT_EQ(GetLocaleInfoW(0x0410, LOCALE_ITIME, small, 4), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(GetLocaleInfoW(kUs, LOCALE_ITIME, nullptr, 4), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// Needs a registry without usable language values: a missing one reads as 0, whose primary
// language is neutral, and that becomes 0x0409.
TEST(LocaleSettings, DefaultsAreUsEnglish) {
    EXPECT_EQ(GetUserDefaultUILanguage(), 0x0409);
    EXPECT_EQ(GetUserDefaultLCID(), 0x0409u);
    EXPECT_EQ(GetSystemDefaultLCID(), 0x0409u);
    EXPECT_EQ(GetUserDefaultLangID(), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    EXPECT_EQ(GetSystemDefaultLangID(), 0x0409);
}

// The user's locale and the system's are set to different languages, so reading the wrong one
// would show: LOCALE_USER_DEFAULT must give the 24-hour clock of kPrc, LOCALE_SYSTEM_DEFAULT the
// PM marker of kTaiwan.
TEST(LocaleSettings, FollowTheRegistry) {
    SetDword(HKEY_CURRENT_USER, L"MUI", L"CurLang", 0x00010404);  // only the low 16 bits count
    SetDword(HKEY_LOCAL_MACHINE, L"nls", L"DefaultLCID", kPrc);
    SetDword(HKEY_LOCAL_MACHINE, L"nls", L"SystemLCID", kTaiwan);
    EXPECT_EQ(GetUserDefaultUILanguage(), 0x0404);
    EXPECT_EQ(GetUserDefaultLangID(), 0x0804);
    EXPECT_EQ(GetSystemDefaultLangID(), 0x0404);
    EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_ITIME), L"1");
    EXPECT_EQ(Info(LOCALE_SYSTEM_DEFAULT, LOCALE_S2359), L"下午");
    SYSTEMTIME t = At(2026, 12, 20, 15, 3, 4);
    // LCID 0 stands for a setting too and must not fail as an unknown locale.
    EXPECT_EQ(Date(0, 0, t, nullptr), L"2026/12/20");
    EXPECT_EQ(Time(LOCALE_SYSTEM_DEFAULT, TIME_NOSECONDS, t, nullptr), L"下午 03:03");
}

TEST(LocaleSettings, UnknownOrEmptySettings) {
    // A UI language without locale tables is still the UI language; a user locale without them
    // formats as US English.
    SetDword(HKEY_CURRENT_USER, L"MUI", L"CurLang", 0x041F);
    // The stored id comes back unchanged from GetUserDefaultLCID; the change to US English happens
    // only when a table is needed.
    SetDword(HKEY_LOCAL_MACHINE, L"nls", L"DefaultLCID", 0x0410);
    EXPECT_EQ(GetUserDefaultUILanguage(), 0x041F);
    EXPECT_EQ(GetUserDefaultLCID(), 0x0410u);
    EXPECT_EQ(Date(LOCALE_USER_DEFAULT, DATE_SHORTDATE, At(2026, 1, 2), nullptr), L"1/2/2026");
    // Naming the id directly works here because it equals the user's setting. With another setting
    // the same id is refused, as the bad-input cases above expect.
    EXPECT_EQ(Date(0x0410, 0, At(2026, 1, 2), nullptr), L"1/2/2026");
    // Zero is a stored value, unlike a missing one, but it has no primary language either and so
    // also gives US English.
    SetDword(HKEY_CURRENT_USER, L"MUI", L"CurLang", 0);
    SetDword(HKEY_LOCAL_MACHINE, L"nls", L"DefaultLCID", 0);
    EXPECT_EQ(GetUserDefaultUILanguage(), 0x0409);
    EXPECT_EQ(GetUserDefaultLCID(), 0x0409u);
}

}  // namespace

// Covers locales that differ in date order, clock and markers. The German and French AM markers
// are empty, so "hh:mm tt" at 00:30 leaves the picture's space at the end: "12:30 ".
TEST(LocaleTables, EuropeanAndEastAsianLocalesOrderAndFormatDates) {
    struct Case {
        LANGID language;
        const WCHAR* longDateOrder;
        const WCHAR* clock24;
        const WCHAR* am;
        const WCHAR* longDate;   // of Saturday 2009-02-28
        const WCHAR* monthYear;  // "MMMM yyyy"
        const WCHAR* twelve;     // 00:30 as "hh:mm tt"
    } cases[] = {
        {0x0407, L"1", L"1", L"", L"Samstag, 28. Februar 2009", L"Februar 2009", L"12:30 "},
        {0x040C, L"1", L"1", L"", L"samedi 28 février 2009", L"février 2009", L"12:30 "},
        {0x0411, L"2", L"1", L"午前", L"2009年2月28日", L"2月 2009", L"12:30 午前"},
        {0x0412, L"2", L"0", L"오전", L"2009년 2월 28일 토요일", L"2월 2009", L"12:30 오전"},
    };
    for (const Case& c : cases) {
        const LCID lcid = MAKELCID(c.language, SORT_DEFAULT);
        EXPECT_EQ(Info(lcid, LOCALE_ILDATE), c.longDateOrder) << std::hex << c.language;
        EXPECT_EQ(Info(lcid, LOCALE_ITIME), c.clock24) << std::hex << c.language;
        // Starts with text in the buffer, so an empty marker passes only if the call really writes
        // its terminator. The Info helper begins with zeros and could not tell the difference.
        WCHAR am[16] = L"x";
        EXPECT_GT(GetLocaleInfoW(lcid, LOCALE_S1159, am, 16), 0);
        EXPECT_STREQ(am, c.am);
        EXPECT_EQ(Date(lcid, DATE_LONGDATE, At(2009, 2, 28), nullptr), c.longDate) << std::hex << c.language;
        EXPECT_EQ(Date(lcid, 0, At(2009, 2, 1), L"MMMM yyyy"), c.monthYear) << std::hex << c.language;
        EXPECT_EQ(Time(lcid, 0, At(2000, 1, 1, 0, 30), L"hh:mm tt"), c.twelve) << std::hex << c.language;
        EXPECT_EQ(Time(lcid, 0, At(2000, 1, 1, 13, 5), L"HH:mm"), L"13:05") << std::hex << c.language;
    }
    // The system locale decides for LOCALE_SYSTEM_DEFAULT.
    SetDword(HKEY_LOCAL_MACHINE, L"nls", L"SystemLCID", 0x0407);
    // German puts the day first in long dates and gives "1", where US English gives "0", so the
    // answer shows that the new setting was read.
    EXPECT_EQ(Info(LOCALE_SYSTEM_DEFAULT, LOCALE_ILDATE), L"1");
}
