/*
 * Turns property text into integers. ParseIntList measures the text, cuts it at separators and has
 * TokenValue read each piece; ParseRect and ParsePoint pass it zeroed arrays and a null separator
 * list, which selects comma and space.
 */
#include "base/property_values.h"

#include <climits>
#include <cwctype>

namespace {

// The working buffer of the property readers: 259 characters and the terminator.
constexpr size_t kMaxPropertyText = 259;

bool IsSeparator(WCHAR c, LPCWSTR separators) {
    for (LPCWSTR s = separators; *s != 0; ++s) {
        if (*s == c) return true;
    }
    return false;
}

// A token as a signed decimal, saturating instead of wrapping on overlong digit runs.
int TokenValue(LPCWSTR begin, LPCWSTR end) {
    LPCWSTR p = begin;
    while (p < end && std::iswspace(static_cast<wint_t>(*p))) ++p;
    bool negative = false;
    if (p < end && (*p == L'+' || *p == L'-')) negative = *p++ == L'-';
    long long value = 0;
    for (; p < end && *p >= L'0' && *p <= L'9'; ++p) {
        // Digits are no longer added once value passes INT_MAX, so it stays at or below
        // 21474836479 and cannot overflow; the clamps below cut it to int. "-2147483648" still
        // comes out exactly.
        if (value <= INT_MAX) value = value * 10 + (*p - L'0');
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace

int ParseIntList(int* values, int maxCount, LPCWSTR text, LPCWSTR separators) {
    if (values == nullptr || maxCount < 1 || text == nullptr) return 0;
    if (separators == nullptr) separators = L", ";
    size_t length = 0;
    while (text[length] != 0) {
        // The length is settled before anything is stored, so an overlong text leaves the array
        // untouched.
        if (++length > kMaxPropertyText) return 0;
    }
    int count = 0;
    LPCWSTR p = text;
    LPCWSTR end = text + length;
    while (count < maxCount) {
        while (p < end && IsSeparator(*p, separators)) ++p;
        // Only separators were left: "1,2, " gives two numbers, not three.
        if (p == end) break;
        LPCWSTR tokenEnd = p;
        while (tokenEnd < end && !IsSeparator(*tokenEnd, separators)) ++tokenEnd;
        values[count++] = TokenValue(p, tokenEnd);
        p = tokenEnd;
    }
    return count;
}

BOOL ParseRect(LPCWSTR text, RECT* rect) {
    if (rect == nullptr) return FALSE;
    int values[4] = {};
    // The count can be ignored because the zeros already stand for missing numbers: "10,20" gives
    // 10, 20, 0, 0.
    ParseIntList(values, 4, text, nullptr);
    rect->left = values[0];
    rect->top = values[1];
    rect->right = values[2];
    rect->bottom = values[3];
    return TRUE;
}

BOOL ParsePoint(LPCWSTR text, POINT* point) {
    if (point == nullptr) return FALSE;
    int values[2] = {};
    ParseIntList(values, 2, text, nullptr);
    point->x = values[0];
    point->y = values[1];
    return TRUE;
}
