// The shell library's wallpaper: a picture made the Today screen's background for every
// orientation of the screen.
#pragma once

#include "handset/base.h"

#ifndef SPI_SETDESKWALLPAPER
#define SPI_SETDESKWALLPAPER 20  // WM_SETTINGCHANGE's wParam after a new wallpaper
#endif

// SHSetWallpaper's one mode: the picture scaled to cover the screen, centred.
#define SHWP_COVER 2

extern "C" {
// Decodes the picture (BMP, PNG, JPEG at the DCT scale needed, GIF), scales it to cover the
// screen in portrait and in landscape, centred, and writes "\Windows\tdywater_W_H.jpg" for both
// (older "tdywater" files go); then HKCU "Software\Microsoft\Today" "UseStartImage" 0 and "Wall"
// the path, and WM_SETTINGCHANGE (SPI_SETDESKWALLPAPER) to every window. FALSE with the error
// and nothing changed for a missing file or one that is no picture (ERROR_INVALID_DATA), another
// mode (ERROR_NOT_SUPPORTED) or a non-zero reserved value.
BOOL SHSetWallpaper(HWND hwnd, LPCWSTR pszPath, DWORD dwMode, DWORD dwReserved);
}
