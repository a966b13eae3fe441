// Fonts of dialog controls from the dialog text styles.
#pragma once

#include <windows.h>

// height is the logical font height as it stands (no point conversion). A null face or window
// does nothing. Fonts are kept for the process: one per distinct face, height and weight, so
// that a control never draws with a deleted font.
void SetControlFont(HWND window, const wchar_t* face, int height, bool bold);

// The face, size and weight of a dialog style of the process-wide table; nothing when the style
// has none.
void SetControlFontByStyle(HWND window, int styleId, int index);
