// The handset's locale tables and the resolution of an LCID to one of them.
#pragma once

#include "handset/locale.h"

namespace hs::locale {

struct LocaleData {
    LANGID id;
    const WCHAR* decimal;
    const WCHAR* thousand;
    const WCHAR* dateSeparator;
    const WCHAR* timeSeparator;
    const WCHAR* shortDate;
    const WCHAR* longDate;
    const WCHAR* timeFormat;
    int dateOrder;
    int longDateOrder;
    int clock24;
    int firstDayOfWeek;
    const WCHAR* am;
    const WCHAR* pm;
    const WCHAR* era;
    const WCHAR* days[7];  // Monday first, as LOCALE_SDAYNAME1 is
    const WCHAR* abbrevDays[7];
    const WCHAR* months[12];
    const WCHAR* abbrevMonths[12];
};

// The table of a locale the handset knows, else nullptr.
const LocaleData* FindLocale(LANGID language);

// The table for a caller's LCID: 0, LOCALE_USER_DEFAULT and LOCALE_SYSTEM_DEFAULT mean the settings;
// a setting without a table means en-US. nullptr (ERROR_INVALID_PARAMETER set) for an unknown locale.
const LocaleData* ResolveLocale(LCID locale);

// Delivers text by the platform's buffer contract: the length with the terminator, or 0 with the
// error set. A failed call leaves the buffer alone.
int Deliver(const WCHAR* text, size_t length, LPWSTR buffer, int capacity);

}  // namespace hs::locale
