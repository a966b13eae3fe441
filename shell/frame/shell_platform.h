// The few calls of the platform's shell library and display settings that the frame makes, in
// one place: each answers what the frame needs and traces where the platform refuses.
#pragma once

#include <windows.h>

// An empty menu bar with the SIP hidden, owned by the window; null on failure.
HWND CreateFrameMenuBar(HWND owner, HINSTANCE instance);
// Removes a notification of the platform's shell; false when it was not removed.
bool RemoveShellNotification(const CLSID& notificationClass, DWORD id);
// Asks the platform to close programs until bytes of memory are free; true when it did.
bool CloseProgramsForMemory(DWORD bytes);
// The platform shell's extra controls.
void InitShellExtraControls();
// The display orientation (0 unrotated); 0 when the display cannot say.
DWORD QueryDisplayOrientation();
// Sets the orientation and applies it with the reset flag; false when refused.
bool SetDisplayOrientation(DWORD orientation);
// The shell's accelerator table (none: the shell carries no accelerator resource) and its use.
HACCEL LoadShellAccelerators(HINSTANCE instance, UINT id);
bool TranslateShellAccelerator(HWND window, HACCEL table, MSG* message);
// An I/O control to a device opened with CreateFile; false with the last error set on failure.
bool SendDeviceControl(HANDLE device, DWORD code, const void* input, DWORD inputSize);
// Loads a service into the service host; null on failure.
HANDLE StartService(const wchar_t* name, DWORD flags);
