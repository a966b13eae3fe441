// The text of a layout property read as integers, a rectangle or a point.
#pragma once

#include <windows.h>

// Splits the text at runs of the separator characters (", " when NULL) and stores each token read
// as a signed decimal (leading white space and a sign allowed, stopping at the first non-digit,
// 0 without digits), at most maxCount of them. Returns the number stored; 0 for a null array or
// text, maxCount below 1, or a text of more than 259 characters. Entries not reached keep their
// values.
int ParseIntList(int* values, int maxCount, LPCWSTR text, LPCWSTR separators);

// The first four numbers of the text into left, top, right, bottom in order (the layout's x, y,
// width, height); missing numbers are 0. FALSE only for a null record.
BOOL ParseRect(LPCWSTR text, RECT* rect);

// The first two numbers of the text into x, y; missing numbers are 0. FALSE only for a null record.
BOOL ParsePoint(LPCWSTR text, POINT* point);
