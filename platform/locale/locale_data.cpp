// The handset's locale tables: only what its programs read and format.
#include "locale_data.h"

#include <cstring>

namespace hs::locale {
namespace {

const WCHAR* const kEnglishDays[7] = {L"Monday", L"Tuesday",  L"Wednesday", L"Thursday",
                                      L"Friday", L"Saturday", L"Sunday"};
const WCHAR* const kEnglishAbbrevDays[7] = {L"Mon", L"Tue", L"Wed", L"Thu", L"Fri", L"Sat", L"Sun"};
const WCHAR* const kEnglishMonths[12] = {L"January",   L"February", L"March",    L"April",
                                         L"May",       L"June",     L"July",     L"August",
                                         L"September", L"October",  L"November", L"December"};
const WCHAR* const kEnglishAbbrevMonths[12] = {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                               L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
const WCHAR* const kChineseMonths[12] = {L"一月", L"二月", L"三月", L"四月", L"五月",   L"六月",
                                         L"七月", L"八月", L"九月", L"十月", L"十一月", L"十二月"};
// Also serves as both the full and the short month names of the Japanese entry.
const WCHAR* const kChineseAbbrevMonths[12] = {L"1月", L"2月", L"3月", L"4月",  L"5月",  L"6月",
                                               L"7月", L"8月", L"9月", L"10月", L"11月", L"12月"};
const WCHAR* const kChineseDays[7] = {L"星期一", L"星期二", L"星期三", L"星期四",
                                      L"星期五", L"星期六", L"星期日"};

// Both arrays must have the same length N, so a list that is too short or too long does not
// compile. Only pointers are copied; the names are string literals, which live as long as the
// program.
template <size_t N>
void Copy(const WCHAR* const (&from)[N], const WCHAR* (&to)[N]) {
    for (size_t i = 0; i < N; ++i) to[i] = from[i];
}

// Builds an entry for an English locale, where only the pictures, orders and clock vary. The
// values are given by position and must follow the order of LocaleData's fields. The 6 is the
// first day of the week, Sunday when Monday is 0. The four name tables start empty and are filled
// by the copies below.
LocaleData English(LANGID id, const WCHAR* shortDate, const WCHAR* longDate, const WCHAR* timeFormat,
                   int dateOrder, int longDateOrder, int clock24) {
    LocaleData d{
        id,      L".", L",",  L"/",  L":",    shortDate, longDate, timeFormat, dateOrder, longDateOrder,
        clock24, 6,    L"AM", L"PM", L"A.D.", {},        {},       {},         {}};
    Copy(kEnglishDays, d.days);
    Copy(kEnglishAbbrevDays, d.abbrevDays);
    Copy(kEnglishMonths, d.months);
    Copy(kEnglishAbbrevMonths, d.abbrevMonths);
    return d;
}

// The Chinese entries share their date pictures, the year-month-day order (2), the markers and
// most names. The time picture, clock, first day, era and short day names differ and come in as
// arguments.
LocaleData Chinese(LANGID id, const WCHAR* timeFormat, int clock24, int firstDay, const WCHAR* era,
                   const WCHAR* const (&abbrevDays)[7]) {
    LocaleData d{id,         L".", L",", L"/",    L":",     L"yyyy/M/d", L"yyyy'年'M'月'd'日'",
                 timeFormat, 2,    2,    clock24, firstDay, L"上午",     L"下午",
                 era,        {},   {},   {},      {}};
    Copy(kChineseDays, d.days);
    Copy(abbrevDays, d.abbrevDays);
    Copy(kChineseMonths, d.months);
    Copy(kChineseAbbrevMonths, d.abbrevMonths);
    return d;
}

// Taiwan and the mainland write the first character of the short day names differently, which is
// why Chinese takes this list as an argument.
const WCHAR* const kTaiwanAbbrevDays[7] = {L"週一", L"週二", L"週三", L"週四", L"週五", L"週六", L"週日"};
const WCHAR* const kPrcAbbrevDays[7] = {L"周一", L"周二", L"周三", L"周四", L"周五", L"周六", L"周日"};

const WCHAR* const kGermanDays[7] = {L"Montag",  L"Dienstag", L"Mittwoch", L"Donnerstag",
                                     L"Freitag", L"Samstag",  L"Sonntag"};
const WCHAR* const kGermanAbbrevDays[7] = {L"Mo", L"Di", L"Mi", L"Do", L"Fr", L"Sa", L"So"};
const WCHAR* const kGermanMonths[12] = {L"Januar",    L"Februar", L"März",     L"April",
                                        L"Mai",       L"Juni",    L"Juli",     L"August",
                                        L"September", L"Oktober", L"November", L"Dezember"};
const WCHAR* const kGermanAbbrevMonths[12] = {L"Jan", L"Feb", L"Mrz", L"Apr", L"Mai", L"Jun",
                                              L"Jul", L"Aug", L"Sep", L"Okt", L"Nov", L"Dez"};
const WCHAR* const kFrenchDays[7] = {L"lundi",    L"mardi",  L"mercredi", L"jeudi",
                                     L"vendredi", L"samedi", L"dimanche"};
const WCHAR* const kFrenchAbbrevDays[7] = {L"lun.", L"mar.", L"mer.", L"jeu.", L"ven.", L"sam.", L"dim."};
const WCHAR* const kFrenchMonths[12] = {L"janvier",   L"février", L"mars",     L"avril",
                                        L"mai",       L"juin",    L"juillet",  L"août",
                                        L"septembre", L"octobre", L"novembre", L"décembre"};
// The dots belong to the names, as some of them (mars, mai, juin, août) have none. The renderer
// adds no dot of its own.
const WCHAR* const kFrenchAbbrevMonths[12] = {L"janv.", L"févr.", L"mars",  L"avr.", L"mai",  L"juin",
                                              L"juil.", L"août",  L"sept.", L"oct.", L"nov.", L"déc."};
const WCHAR* const kJapaneseDays[7] = {L"月曜日", L"火曜日", L"水曜日", L"木曜日",
                                       L"金曜日", L"土曜日", L"日曜日"};
const WCHAR* const kJapaneseAbbrevDays[7] = {L"月", L"火", L"水", L"木", L"金", L"土", L"日"};
const WCHAR* const kKoreanDays[7] = {L"월요일", L"화요일", L"수요일", L"목요일",
                                     L"금요일", L"토요일", L"일요일"};
const WCHAR* const kKoreanAbbrevDays[7] = {L"월", L"화", L"수", L"목", L"금", L"토", L"일"};
const WCHAR* const kKoreanMonths[12] = {L"1월", L"2월", L"3월", L"4월",  L"5월",  L"6월",
                                        L"7월", L"8월", L"9월", L"10월", L"11월", L"12월"};

// Holds references to arrays of fixed length, so a list of 7 days cannot be passed where 12 months
// are due. The full and short lists have the same type, though, so swapping those would still
// compile.
struct Names {
    const WCHAR* const (&days)[7];
    const WCHAR* const (&abbrevDays)[7];
    const WCHAR* const (&months)[12];
    const WCHAR* const (&abbrevMonths)[12];
};

// A locale of its own names and pictures; the order and clock fields as LOCALE_IDATE, LOCALE_ILDATE
// and LOCALE_ITIME give them.
LocaleData Other(LANGID id, const WCHAR* decimal, const WCHAR* thousand, const WCHAR* dateSeparator,
                 const WCHAR* shortDate, const WCHAR* longDate, const WCHAR* timeFormat, int order,
                 int clock24, int firstDay, const WCHAR* am, const WCHAR* pm, const WCHAR* era,
                 const Names& names) {
    // One order value fills both the short and the long date order, and the time separator is the
    // same for every locale built here.
    LocaleData d{id,    decimal, thousand, dateSeparator, L":", shortDate, longDate, timeFormat,
                 order, order,   clock24,  firstDay,      am,   pm,        era,      {},
                 {},    {},      {}};
    Copy(names.days, d.days);
    Copy(names.abbrevDays, d.abbrevDays);
    Copy(names.months, d.months);
    Copy(names.abbrevMonths, d.abbrevMonths);
    return d;
}

// US English must stay first, as UsEnglish returns entry 0. Its pictures show 1 March 2024 as
// "3/1/2024" and "Friday, March 01, 2024", and 15:04:05 as "3:04:05 PM". The German and French
// entries have empty markers, so a t in a caller's picture prints nothing for them.
const LocaleData kLocales[] = {
    English(0x0409, L"M/d/yyyy", L"dddd, MMMM dd, yyyy", L"h:mm:ss tt", 0, 0, 0),
    English(0x007F, L"MM/dd/yyyy", L"dddd, dd MMMM yyyy", L"HH:mm:ss", 0, 1, 1),
    Chinese(0x0404, L"tt hh:mm:ss", 0, 6, L"西元", kTaiwanAbbrevDays),
    Chinese(0x0804, L"H:mm:ss", 1, 0, L"公元", kPrcAbbrevDays),
    Other(0x0407, L",", L".", L".", L"dd.MM.yyyy", L"dddd, d. MMMM yyyy", L"HH:mm:ss", 1, 1, 0, L"", L"",
          L"n. Chr.", {kGermanDays, kGermanAbbrevDays, kGermanMonths, kGermanAbbrevMonths}),
    Other(0x040C, L",", L"\u00A0", L"/", L"dd/MM/yyyy", L"dddd d MMMM yyyy", L"HH:mm:ss", 1, 1, 0, L"", L"",
          L"ap. J.-C.", {kFrenchDays, kFrenchAbbrevDays, kFrenchMonths, kFrenchAbbrevMonths}),
    Other(0x0411, L".", L",", L"/", L"yyyy/MM/dd", L"yyyy'年'M'月'd'日'", L"H:mm:ss", 2, 1, 6, L"午前",
          L"午後", L"西暦", {kJapaneseDays, kJapaneseAbbrevDays, kChineseAbbrevMonths, kChineseAbbrevMonths}),
    Other(0x0412, L".", L",", L"-", L"yyyy-MM-dd", L"yyyy'년' M'월' d'일' dddd", L"tt h:mm:ss", 2, 0, 6,
          L"오전", L"오후", L"서기", {kKoreanDays, kKoreanAbbrevDays, kKoreanMonths, kKoreanMonths}),
};

const LocaleData& UsEnglish() {
    return kLocales[0];
}

}  // namespace

// Matches the whole language id, region included: 0x0809, British English, does not find the entry
// 0x0409. It sets no error on null; that is left to ResolveLocale. The result points into the
// fixed table and must not be freed.
const LocaleData* FindLocale(LANGID language) {
    for (const LocaleData& l : kLocales)
        if (l.id == language) return &l;
    return nullptr;
}

// Turns a caller's locale into a table entry. It checks the form of the value, replaces the
// default ids by the user's or the system's language, then looks that up. Null means failure, with
// the last error set.
const LocaleData* ResolveLocale(LCID locale) {
    LANGID language = LANGIDFROMLCID(locale);
    // The language is in the low 16 bits and the sort order in the next 4; the bits above must be
    // 0. So 0x00010409, US English with sort order 1, is refused even though its language has an
    // entry.
    if (SORTIDFROMLCID(locale) != SORT_DEFAULT || (locale >> 20) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    LCID user = GetUserDefaultLCID();
    LCID system = GetSystemDefaultLCID();
    // Locale 0 and the user default id both stand for the user's setting.
    if (language == LANG_NEUTRAL || language == LANG_USER_DEFAULT)
        language = LANGIDFROMLCID(user);
    else if (language == LANG_SYSTEM_DEFAULT)
        language = LANGIDFROMLCID(system);
    // Comes before the fallback, so a default locale that has its own table uses it.
    if (const LocaleData* found = FindLocale(language)) return found;
    // A locale the settings name but the handset has no tables for still formats, in US English.
    if (language == LANGIDFROMLCID(user) || language == LANGIDFROMLCID(system)) return &UsEnglish();
    // Reached by a language that has no table and is not one of the two settings. If the user's
    // locale is Italian, 0x0410, asking for it gives US English, while asking for Dutch, 0x0413,
    // fails unless the system locale is Dutch.
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

// Hands finished text to the caller in the manner of the platform's format calls. Lengths count
// the terminator: "abc" needs 4, so capacity 0 returns 4 and writes nothing, capacity 3 fails, and
// capacity 4 copies the text and returns 4. Since even empty text returns 1, a result of 0 means
// failure.
int Deliver(const WCHAR* text, size_t length, LPWSTR buffer, int capacity) {
    if (capacity < 0 || (capacity > 0 && buffer == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int needed = static_cast<int>(length + 1);
    if (capacity == 0) return needed;
    // Text that does not fit is not cut short: the buffer is left as it was and the call fails.
    if (capacity < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, text, length * sizeof(WCHAR));
    // The copy covers only `length` characters, so the terminator is written here and the text
    // passed in need not have one.
    buffer[length] = L'\0';
    return needed;
}

}  // namespace hs::locale
