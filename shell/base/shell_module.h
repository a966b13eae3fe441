// What the base services need of the running shell: the module whose resources hold its strings
// and the frame's window, on which text items invalidate. Both are set at start-up.
#pragma once

#include <windows.h>

// The shell's module instance; the program's own module until SetShellInstance is called.
HINSTANCE GetShellInstance();
void SetShellInstance(HINSTANCE instance);

// The frame's main window, or NULL before the frame exists.
HWND GetShellFrameWindow();
void SetShellFrameWindow(HWND window);
