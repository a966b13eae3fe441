// GetDateFormatW and GetTimeFormatW: format pictures over the handset's locale tables.
#include <cwchar>
#include <string>
#include <vector>

#include "handset/clock.h"
#include "handset/locale.h"
#include "locale_data.h"

using hs::locale::LocaleData;

namespace {

// One element of a picture: a field letter repeated `count` times, or literal text (letter 0).
struct Element {
    WCHAR letter;
    int count;
    std::wstring text;
    // Set by DropFields for fields and separators alike, and read by RenderTime.
    bool dropped = false;
};

// Splits a picture into fields and text; a letter not in `fields` counts as text. With the time
// fields, "h:mm tt" becomes h once, ":", m twice, " ", t twice.
std::vector<Element> Parse(const WCHAR* picture, const WCHAR* fields) {
    std::vector<Element> out;
    auto literal = [&](WCHAR c) {
        // Neighbouring text joins one element, whether quoted or not, so two fields have at most
        // one text element between them.
        if (out.empty() || out.back().letter != 0) out.push_back({0, 0, {}});
        out.back().text += c;
    };
    for (const WCHAR* p = picture; *p;) {
        if (*p == L'\'' && p[1] == L'\'') {  // a doubled quote outside quotes is a quote too
            literal(*p);
            p += 2;
            continue;
        }
        if (*p == L'\'') {
            ++p;
            // Inside quotes a doubled quote is one quote; a missing closing quote ends at the end.
            while (*p) {
                if (*p == L'\'') {
                    if (p[1] != L'\'') break;
                    ++p;
                }
                // The picture 'o''clock' gives o'clock: the inner pair adds one quote and the last
                // quote ends the text.
                literal(*p++);
            }
            // Steps over the closing quote, or stays on the terminator if there was none.
            if (*p) ++p;
            continue;
        }
        if (std::wcschr(fields, *p) != nullptr) {
            WCHAR c = *p;
            int n = 0;
            while (*p == c) ++p, ++n;
            out.push_back({c, n, {}});
            continue;
        }
        literal(*p++);
    }
    return out;
}

// Writes the last two digits: 7 gives "07" and 123 gives "23".
void Pad2(std::wstring& out, int value) {
    out += static_cast<WCHAR>(L'0' + value / 10 % 10);
    out += static_cast<WCHAR>(L'0' + value % 10);
}

bool LeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month must be 1 to 12, as it indexes the table directly.
int DaysInMonth(int y, int m) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && LeapYear(y) ? 29 : kDays[m - 1];
}

// 0 Monday ... 6 Sunday, from the date itself: callers often leave wDayOfWeek unset.
int Weekday(int y, int m, int d) {
    static const int kOffset[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count with the year before, so that the leap day falls at the end of
    // the counted year. For 29 February 2024, y is 2023 and the sum is 2023 + 505 - 20 + 5 + 3 +
    // 29 = 2545, which leaves 4, Thursday counted from Sunday. The last line turns that into 3,
    // Thursday counted from Monday.
    if (m < 3) --y;
    int sundayFirst = (y + y / 4 - y / 100 + y / 400 + kOffset[m - 1] + d) % 7;
    return (sundayFirst + 6) % 7;
}

int Fail(DWORD error) {
    SetLastError(error);
    return 0;
}

// Expects a date that GetDateFormatW has checked, since the month and weekday index the name
// tables. One or two letters give numbers, three the short name, four or more the full name.
std::wstring RenderDate(const std::vector<Element>& picture, const LocaleData& l, const SYSTEMTIME& t) {
    std::wstring out;
    for (const Element& e : picture) {
        switch (e.letter) {
            case 0:
                out += e.text;
                break;
            case L'd':
                if (e.count == 1)
                    out += std::to_wstring(t.wDay);
                else if (e.count == 2)
                    Pad2(out, t.wDay);
                else
                    out += (e.count == 3 ? l.abbrevDays : l.days)[Weekday(t.wYear, t.wMonth, t.wDay)];
                break;
            case L'M':
                if (e.count == 1)
                    out += std::to_wstring(t.wMonth);
                else if (e.count == 2)
                    Pad2(out, t.wMonth);
                else
                    out += (e.count == 3 ? l.abbrevMonths : l.months)[t.wMonth - 1];
                break;
            case L'y':
                // The year 2005 gives "5" for one letter, "05" for two and "2005" for three or
                // more.
                if (e.count == 1)
                    out += std::to_wstring(t.wYear % 100);
                else if (e.count == 2)
                    Pad2(out, t.wYear % 100);
                else
                    out += std::to_wstring(t.wYear);
                break;
            case L'g':
                out += l.era;
                break;
        }
    }
    return out;
}

// Drops the fields the flags leave out with the separators that tie them to the field before them
// (or, for a leading field, to the field after it).
void DropFields(std::vector<Element>& picture, DWORD flags) {
    auto drops = [flags](WCHAR c) {
        // Leaving out the minutes leaves out the seconds too.
        if (c == L's') return (flags & (TIME_NOSECONDS | TIME_NOMINUTESORSECONDS)) != 0;
        if (c == L'm') return (flags & TIME_NOMINUTESORSECONDS) != 0;
        if (c == L't') return (flags & TIME_NOTIMEMARKER) != 0;
        return false;
    };
    // With TIME_NOSECONDS, "h:mm:ss tt" loses ss and the ":" before it, leaving "h:mm tt". With
    // TIME_NOTIMEMARKER, "tt h:mm:ss" has no field before tt, so the space after it goes instead.
    for (size_t i = 0; i < picture.size(); ++i) {
        if (picture[i].letter == 0 || !drops(picture[i].letter)) continue;
        picture[i].dropped = true;
        size_t j = i;
        bool before = false;
        while (j > 0) {
            --j;
            // Fields already dropped are passed over. When minutes and seconds both go from
            // "h:mm:ss", the search from ss reaches back to h.
            if (picture[j].letter != 0 && !picture[j].dropped) {
                before = true;
                break;
            }
        }
        if (before) {
            for (size_t k = j + 1; k < i; ++k) picture[k].dropped = true;
        } else {
            for (size_t k = i + 1; k < picture.size() && picture[k].letter == 0; ++k)
                picture[k].dropped = true;
        }
    }
}

std::wstring RenderTime(const std::vector<Element>& picture, const LocaleData& l, const SYSTEMTIME& t,
                        bool force24) {
    std::wstring out;
    for (const Element& e : picture) {
        if (e.dropped) continue;
        // Only the hour changes to the 24-hour clock. A marker in the picture is still written
        // unless TIME_NOTIMEMARKER drops it.
        WCHAR letter = (force24 && e.letter == L'h') ? L'H' : e.letter;
        int value = 0;
        switch (letter) {
            case 0:
                out += e.text;
                continue;
            case L'h':
                // Hours 0 and 12 both show as 12, and 13 shows as 1.
                value = t.wHour % 12 == 0 ? 12 : t.wHour % 12;
                break;
            case L'H':
                value = t.wHour;
                break;
            case L'm':
                value = t.wMinute;
                break;
            case L's':
                value = t.wSecond;
                break;
            case L't': {
                const WCHAR* marker = t.wHour < 12 ? l.am : l.pm;
                if (e.count == 1) {
                    // Some locales have an empty marker; without the test its terminator would be
                    // added to the text.
                    if (*marker) out += marker[0];
                } else {
                    out += marker;
                }
                continue;
            }
        }
        // Two or more letters all give two digits, so "hhh" prints like "hh".
        if (e.count == 1)
            out += std::to_wstring(value);
        else
            Pad2(out, value);
    }
    return out;
}

}  // namespace

extern "C" int GetDateFormatW(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpDate, LPCWSTR lpFormat,
                              LPWSTR lpDateStr, int cchDate) {
    constexpr DWORD kKnown = DATE_SHORTDATE | DATE_LONGDATE | DATE_USE_ALT_CALENDAR | LOCALE_NOUSEROVERRIDE;
    if (cchDate < 0 || (cchDate > 0 && lpDateStr == nullptr)) return Fail(ERROR_INVALID_PARAMETER);
    // Refuses unknown flags, both date styles at once, and a style together with the caller's own
    // picture, as each of these leaves the choice of picture unclear.
    if ((dwFlags & ~kKnown) != 0 ||
        (dwFlags & (DATE_SHORTDATE | DATE_LONGDATE)) == (DATE_SHORTDATE | DATE_LONGDATE) ||
        (lpFormat != nullptr && (dwFlags & (DATE_SHORTDATE | DATE_LONGDATE)) != 0))
        return Fail(ERROR_INVALID_FLAGS);
    const LocaleData* l = hs::locale::ResolveLocale(Locale);
    // ResolveLocale has already set the last error.
    if (l == nullptr) return 0;
    SYSTEMTIME t{};
    if (lpDate != nullptr)
        t = *lpDate;
    else
        GetLocalTime(&t);
    // Checked before rendering, which uses the month and the weekday as table indexes. DaysInMonth
    // is reached only once the month is known to be in range. The time of day and wDayOfWeek are
    // not looked at.
    if (t.wYear < 1601 || t.wYear > 30827 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 ||
        t.wDay > DaysInMonth(t.wYear, t.wMonth))
        return Fail(ERROR_INVALID_PARAMETER);
    // The caller's picture comes first, then the long date if asked for; with neither, the short
    // date is used.
    const WCHAR* picture = lpFormat != nullptr         ? lpFormat
                           : (dwFlags & DATE_LONGDATE) ? l->longDate
                                                       : l->shortDate;
    std::wstring text = RenderDate(Parse(picture, L"dMyg"), *l, t);
    // Deliver also answers a call with cchDate 0, returning the size needed. The text is built in
    // full either way.
    return hs::locale::Deliver(text.data(), text.size(), lpDateStr, cchDate);
}

extern "C" int GetTimeFormatW(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpTime, LPCWSTR lpFormat,
                              LPWSTR lpTimeStr, int cchTime) {
    constexpr DWORD kKnown = TIME_NOMINUTESORSECONDS | TIME_NOSECONDS | TIME_NOTIMEMARKER |
                             TIME_FORCE24HOURFORMAT | LOCALE_NOUSEROVERRIDE;
    if (cchTime < 0 || (cchTime > 0 && lpTimeStr == nullptr)) return Fail(ERROR_INVALID_PARAMETER);
    if ((dwFlags & ~kKnown) != 0) return Fail(ERROR_INVALID_FLAGS);
    const LocaleData* l = hs::locale::ResolveLocale(Locale);
    if (l == nullptr) return 0;
    SYSTEMTIME t{};
    if (lpTime != nullptr)
        t = *lpTime;
    else
        GetLocalTime(&t);
    // Only the time fields are checked, so the date part may be left unset. A leap second given as
    // 60 is refused.
    if (t.wHour > 23 || t.wMinute > 59 || t.wSecond > 59 || t.wMilliseconds > 999)
        return Fail(ERROR_INVALID_PARAMETER);
    std::vector<Element> picture = Parse(lpFormat != nullptr ? lpFormat : l->timeFormat, L"hHmst");
    // The flags act on the caller's own picture as well as on the locale's.
    DropFields(picture, dwFlags);
    std::wstring text = RenderTime(picture, *l, t, (dwFlags & TIME_FORCE24HOURFORMAT) != 0);
    return hs::locale::Deliver(text.data(), text.size(), lpTimeStr, cchTime);
}
