// The screen's pixels per inch and the scaling of lengths given at 96 dpi to the screen.
#pragma once

#include <windows.h>

// GetDeviceCaps on the screen DC; -1 when there is no screen DC.
int GetDisplayCaps(int index);

// n pixels at 96 dpi on a screen of `dpi`: sign(n) x ((|n| x dpi + 48) / 96).
int ScaleByDpi(int value, int dpi);

// The screen's horizontal and vertical pixels per inch, read once per process and kept.
int GetHorizontalDpi();
int GetVerticalDpi();
