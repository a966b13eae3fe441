// qfwhost's dialog verbs (message box, pickers).
#pragma once

#include <string>
#include <vector>

#include <windows.h>

// Runs argv's verb when it is one of the dialog verbs; false leaves argv to the other verbs.
bool RunDialogVerb(HINSTANCE instance, std::vector<std::wstring> argv, int* exitCode);

// A visible parent window for a dialog: the whole screen, or the work area.
HWND MakeParent(HINSTANCE instance, bool fullScreen);

// Writes one line to the debug log.
void HostSay(const wchar_t* format, ...);
