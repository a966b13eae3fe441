// The calendar arithmetic of the month page and the wheel date picker.
#pragma once

#include <windows.h>

namespace qfw {

// 0 Sunday ... 6 Saturday for 1 <= month <= 12; -1 for another month.
inline int DayOfWeek(int y, int m, int d) {
    static const int kOffset[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (m < 1 || m > 12) return -1;
    if (m < 3) --y;
    return ((y + y / 4 - y / 100 + y / 400 + kOffset[m - 1] + d) % 7 + 7) % 7;
}

// The days of a month by the system's calendar: the first of the next month less the first of
// this one; 0 when the system cannot convert either.
inline int DaysInMonth(int y, int m) {
    SYSTEMTIME first{}, next{};
    first.wYear = static_cast<WORD>(y);
    first.wMonth = static_cast<WORD>(m);
    first.wDay = 1;
    next = first;
    if (m == 12) {
        next.wYear = static_cast<WORD>(y + 1);
        next.wMonth = 1;
    } else {
        next.wMonth = static_cast<WORD>(m + 1);
    }
    FILETIME a, b;
    if (!SystemTimeToFileTime(&first, &a) || !SystemTimeToFileTime(&next, &b)) return 0;
    const ULONGLONG from = (static_cast<ULONGLONG>(a.dwHighDateTime) << 32) | a.dwLowDateTime;
    const ULONGLONG to = (static_cast<ULONGLONG>(b.dwHighDateTime) << 32) | b.dwLowDateTime;
    return static_cast<int>((to - from) / 600000000ULL / 1440ULL);
}

}  // namespace qfw
