// Functions several parts of the framework share: the input panel, fonts, string resources, the
// screen modes and the menu bar.
#pragma once

#include <windows.h>

namespace qfw {

// The shell's extra window classes ("SIPPREF").
void RegisterExtraControls();

// The shell's gesture recogniser: true when the pen rests at the point (context menu).
bool PenIsHeld(HWND window, POINT point);
// The input-context class of an edit window ("phone", "url", ...).
void SetInputContextClass(HWND window, LPCWSTR name);

// The screen mode's chrome and rectangle for a window (dialogInit: the dialog's first set-up).
void ApplyScreenMode(HWND window, int mode, bool resize, bool dialogInit);
// A shell menu bar for the window: flags bit 0 hides the input-panel button, bit 1 names a menu
// resource; NULL when none could be made.
HWND CreateShellMenuBar(HWND parent, int menuBarId, DWORD flags, HINSTANCE instance);

bool IsSipShown();
void ShowSip(bool on);
// The panel's screen rectangle while it is shown, else empty.
RECT GetSipRect();

// flags: bit 0 bold, 1 italic, 2 underline, 3 strike-out, 4 keep ClearType in every language.
HFONT CreateFontByPixels(int height, DWORD flags, LPCWSTR face, int weight);
HFONT CreateFontByPoints(int points, DWORD flags, LPCWSTR face, int weight, HDC dc);
// A copy the caller frees with delete[]; NULL when the module has no such string.
wchar_t* LoadResString(HINSTANCE instance, UINT id);

}  // namespace qfw
