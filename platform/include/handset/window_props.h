// Window properties: named values on a window, seen by every process of the handset. A name is
// a string (compared without case) or an atom (MAKEINTATOM); a window's properties go with it.
#pragma once

#include "handset/base.h"

extern "C" {
// FALSE when the window does not exist, the name is empty or longer than 63 characters, or the
// handset's table of properties is full (ERROR_NOT_ENOUGH_MEMORY).
BOOL SetPropW(HWND hWnd, LPCWSTR lpString, HANDLE hData);
// NULL when the window has no such property.
HANDLE GetPropW(HWND hWnd, LPCWSTR lpString);
// Removes the property and answers its value (NULL when there was none).
HANDLE RemovePropW(HWND hWnd, LPCWSTR lpString);
}

#define SetProp SetPropW
#define GetProp GetPropW
#define RemoveProp RemovePropW
