/*
 * Turns a filter such as [Start] >= "3/5/2024" AND [End] < "3/6/2024 14:30" into clauses and tests
 * appointment times against them. Parse cuts the text into field, operator and quoted date, and
 * ParseLocalDateTime converts each date from local time to UTC ticks, so that Matches only
 * compares integers. Parse has to succeed before Matches is used, because a failed one can leave
 * the clauses read so far.
 */
#include "restriction.h"

#include <cwctype>

#include "handset/strings.h"
#include <string>

#include "handset/clock.h"
#include "handset/locale.h"

namespace hs::pim {

namespace {

// In FILETIME units of 100 nanoseconds: 10,000,000 to the second.
constexpr int64_t kMinute = 60LL * 10000000;
constexpr int64_t kDay = 24 * 60 * kMinute;

std::wstring_view TrimFront(std::wstring_view s) {
    while (!s.empty() && std::iswspace(s.front())) s.remove_prefix(1);
    return s;
}

// On a mismatch *s is left as it was, so callers can try one word after another at the same place.
bool TakeWordNoCase(std::wstring_view* s, std::wstring_view word) {
    if (s->size() < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        if (towlower((*s)[i]) != towlower(word[i])) return false;
    }
    s->remove_prefix(word.size());
    return true;
}

// The order of day, month and year in the system locale's short date ("M/d/yyyy": 1, 0, 2).
void DateOrder(int* dayAt, int* monthAt, int* yearAt) {
    wchar_t picture[80] = {};
    if (GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_SSHORTDATE, picture, 80) <= 0) {
        *monthAt = 0, *dayAt = 1, *yearAt = 2;
        return;
    }
    int next = 0;
    *dayAt = *monthAt = *yearAt = -1;
    bool quoted = false;
    for (const wchar_t* p = picture; *p; ++p) {
        // Quoted literals are skipped, since their letters are not fields: in "d' de 'MMMM" the d
        // of "de" must not count. Only the first letter of a run takes a position, so "yyyy"
        // counts once.
        if (*p == L'\'') quoted = !quoted;
        if (quoted) continue;
        if (*p == L'd' && *dayAt < 0) *dayAt = next++;
        if (*p == L'M' && *monthAt < 0) *monthAt = next++;
        if (*p == L'y' && *yearAt < 0) *yearAt = next++;
    }
    // A picture lacking one of the three would leave a -1 that is later used as an index, so
    // month, day, year is assumed instead.
    if (next != 3) *monthAt = 0, *dayAt = 1, *yearAt = 2;
}

}  // namespace

bool ParseLocalDateTime(std::wstring_view text, int64_t* utcTicks, bool* hasTime) {
    // Groups of digits: three for the date, two more for the time.
    int groups[5] = {};
    int digits[5] = {};
    int count = 0;
    size_t i = 0;
    size_t dateEnd = 0;
    while (i < text.size()) {
        if (!std::iswdigit(text[i])) {
            ++i;
            continue;
        }
        // A sixth group, such as seconds after hours and minutes, makes the text invalid.
        if (count == 5) return false;
        long value = 0;
        int n = 0;
        while (i < text.size() && std::iswdigit(text[i]) && n < 5)
            value = value * 10 + (text[i++] - L'0'), ++n;
        // A digit still waiting here means a run longer than five, which is refused instead of
        // being split into two groups.
        if (i < text.size() && std::iswdigit(text[i])) return false;
        groups[count] = int(value);
        digits[count] = n;
        if (++count == 3) dateEnd = i;
    }
    if (count != 3 && count != 5) return false;
    // The time is set off from the date by a blank.
    if (count == 5 && (dateEnd >= text.size() || !std::iswspace(text[dateEnd]))) return false;
    int dayAt, monthAt, yearAt;
    DateOrder(&dayAt, &monthAt, &yearAt);
    int year = groups[yearAt];
    // The number of digits decides, not the value: "29" becomes 2029 and "30" becomes 1930, while
    // "0029" stays 29.
    if (digits[yearAt] <= 2) year += year < 30 ? 2000 : 1900;
    SYSTEMTIME local = {};
    local.wYear = WORD(year);
    local.wMonth = WORD(groups[monthAt]);
    local.wDay = WORD(groups[dayAt]);
    if (count == 5) {
        if (groups[3] > 23 || groups[4] > 59) return false;
        local.wHour = WORD(groups[3]);
        local.wMinute = WORD(groups[4]);
    }
    FILETIME localTime, utc;
    if (local.wMonth < 1 || local.wMonth > 12 || local.wDay < 1 || local.wDay > 31) return false;
    if (!SystemTimeToFileTime(&local, &localTime) || !LocalFileTimeToFileTime(&localTime, &utc)) return false;
    // SystemTimeToFileTime would take 31 February; the day must come back as written.
    SYSTEMTIME check;
    if (!FileTimeToSystemTime(&localTime, &check) || check.wDay != local.wDay) return false;
    *utcTicks = int64_t((uint64_t(utc.dwHighDateTime) << 32) | utc.dwLowDateTime);
    *hasTime = count == 5;
    return true;
}

// Accepts one or more clauses joined by AND. Empty text fails, as does a trailing AND, because
// each round must begin with a field name.
bool Restriction::Parse(std::wstring_view text) {
    clauses_.clear();
    std::wstring_view s = TrimFront(text);
    for (;;) {
        Clause c{};
        if (TakeWordNoCase(&s, L"[Start]")) {
            c.field = Field::kStart;
        } else if (TakeWordNoCase(&s, L"[End]")) {
            c.field = Field::kEnd;
        } else {
            return false;
        }
        s = TrimFront(s);
        // Two-character operators are tried first; otherwise "<" would match the start of "<=" and
        // leave "=" where the quote is expected.
        if (TakeWordNoCase(&s, L"<=")) {
            c.op = Op::kLessEqual;
        } else if (TakeWordNoCase(&s, L">=")) {
            c.op = Op::kGreaterEqual;
        } else if (TakeWordNoCase(&s, L"<>")) {
            c.op = Op::kNotEqual;
        } else if (TakeWordNoCase(&s, L"<")) {
            c.op = Op::kLess;
        } else if (TakeWordNoCase(&s, L">")) {
            c.op = Op::kGreater;
        } else if (TakeWordNoCase(&s, L"=")) {
            c.op = Op::kEqual;
        } else {
            return false;
        }
        s = TrimFront(s);
        if (s.empty() || s.front() != L'"') return false;
        size_t close = s.find(L'"', 1);
        if (close == std::wstring_view::npos) return false;
        bool hasTime = false;
        if (!ParseLocalDateTime(s.substr(1, close - 1), &c.from, &hasTime)) return false;
        // The literal stands for a span that excludes its end: a minute if a time was written,
        // otherwise 24 hours.
        c.to = c.from + (hasTime ? kMinute : kDay);
        clauses_.push_back(c);
        s = TrimFront(s.substr(close + 1));
        if (s.empty()) return true;
        // AND needs a blank after it, though none before it.
        if (!TakeWordNoCase(&s, L"AND") || s.empty() || !std::iswspace(s.front())) return false;
        s = TrimFront(s);
    }
}

// Only = and <> use the whole span; the ordering operators compare with its first instant. For
// [Start] = "3/5/2024", 23:59 that day matches and midnight of the next does not.
bool Restriction::Test(const Clause& c, int64_t value) {
    switch (c.op) {
        case Op::kEqual:
            return value >= c.from && value < c.to;
        case Op::kNotEqual:
            return value < c.from || value >= c.to;
        case Op::kLess:
            return value < c.from;
        case Op::kLessEqual:
            return value <= c.from;
        case Op::kGreater:
            return value > c.from;
        case Op::kGreaterEqual:
            return value >= c.from;
    }
    return false;
}

// Takes UTC ticks, as the clauses hold them. Every clause must hold, and the first that fails
// settles it.
bool Restriction::Matches(int64_t start, int64_t end) const {
    for (const Clause& c : clauses_) {
        if (!Test(c, c.field == Field::kStart ? start : end)) return false;
    }
    return true;
}

}  // namespace hs::pim
