// GetLocaleInfoW over the handset's locale tables.
#include <cstring>
#include <cwchar>
#include <string>

#include "handset/locale.h"
#include "locale_data.h"

using hs::locale::LocaleData;

namespace {

// Numeric types: the value, else -1.
int NumberOf(const LocaleData& l, LCTYPE type) {
    // The sign of the result tells GetLocaleInfoW whether the type is numeric, so the fields
    // returned here must hold zero or more. A negative one would read as no number at all.
    switch (type) {
        case LOCALE_IDATE:
            return l.dateOrder;
        case LOCALE_ILDATE:
            return l.longDateOrder;
        case LOCALE_ITIME:
            return l.clock24;
        case LOCALE_IFIRSTDAYOFWEEK:
            return l.firstDayOfWeek;
        default:
            return -1;
    }
}

// Returns a pointer into the locale's table, or nullptr for a type without text. The name types
// are matched as runs of consecutive constants, and the distance from the first is the index:
// LOCALE_SDAYNAME3 gives days[2], Wednesday, as the array starts on Monday.
const WCHAR* TextOf(const LocaleData& l, LCTYPE type) {
    if (type >= LOCALE_SDAYNAME1 && type <= LOCALE_SDAYNAME7) return l.days[type - LOCALE_SDAYNAME1];
    if (type >= LOCALE_SABBREVDAYNAME1 && type <= LOCALE_SABBREVDAYNAME7)
        return l.abbrevDays[type - LOCALE_SABBREVDAYNAME1];
    if (type >= LOCALE_SMONTHNAME1 && type <= LOCALE_SMONTHNAME12) return l.months[type - LOCALE_SMONTHNAME1];
    if (type >= LOCALE_SABBREVMONTHNAME1 && type <= LOCALE_SABBREVMONTHNAME12)
        return l.abbrevMonths[type - LOCALE_SABBREVMONTHNAME1];
    switch (type) {
        case LOCALE_SDECIMAL:
            return l.decimal;
        case LOCALE_STHOUSAND:
            return l.thousand;
        case LOCALE_SDATE:
            return l.dateSeparator;
        case LOCALE_STIME:
            return l.timeSeparator;
        case LOCALE_SSHORTDATE:
            return l.shortDate;
        case LOCALE_SLONGDATE:
            return l.longDate;
        case LOCALE_STIMEFORMAT:
            return l.timeFormat;
        case LOCALE_S1159:
            return l.am;
        case LOCALE_S2359:
            return l.pm;
        default:
            return nullptr;
    }
}

}  // namespace

extern "C" int GetLocaleInfoW(LCID Locale, LCTYPE LCType, LPWSTR lpLCData, int cchData) {
    // These bits modify a request and are no part of the type, so they come off before any
    // comparison. LOCALE_STIMEFORMAT with LOCALE_NOUSEROVERRIDE therefore finds the same text as
    // without it.
    constexpr LCTYPE kFlags = LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP | LOCALE_RETURN_NUMBER;
    LCTYPE type = LCType & ~kFlags;
    bool asNumber = (LCType & LOCALE_RETURN_NUMBER) != 0;
    // A zero size asks for the length and may come with a null buffer; a null buffer with a
    // positive size is refused.
    if (cchData < 0 || (cchData > 0 && lpLCData == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const LocaleData* l = hs::locale::ResolveLocale(Locale);
    // ResolveLocale has already set the error.
    if (l == nullptr) return 0;
    int number = NumberOf(*l, type);
    if (asNumber) {
        if (number < 0) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        // Sizes here count WCHARs, not bytes: a 4-byte DWORD fills two units of 2 bytes, or one
        // unit of 4.
        constexpr int kUnits = sizeof(DWORD) / sizeof(WCHAR) > 0 ? sizeof(DWORD) / sizeof(WCHAR) : 1;
        if (cchData == 0) return kUnits;
        if (cchData < kUnits) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        DWORD value = static_cast<DWORD>(number);
        // The buffer is aligned for WCHAR only, so the DWORD is copied bytewise. No terminator
        // follows it.
        std::memcpy(lpLCData, &value, sizeof value);
        return kUnits;
    }
    std::wstring text;
    if (number >= 0) {
        text = std::to_wstring(number);
    } else if (const WCHAR* t = TextOf(*l, type)) {
        text = t;
    } else {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    return hs::locale::Deliver(text.data(), text.size(), lpLCData, cchData);
}
