// The start-up and shut-down animation: the GIF drawn into the display's raw frame buffer, the WAV
// played beside it, the stop request, the welcome head and the library's own full-screen window.
#pragma once

#include <windows.h>

namespace qor_animation {

// 0 plays the start-up animation, 1 the shut-down animation.
void PlayAnimation(HWND owner, HANDLE requestStop, HANDLE done, DWORD function);
void RunAnimationWindow(HANDLE requestStop, HANDLE done, DWORD function);
// The function number the shut-down entry point plays.
DWORD ShutdownFunction();
void SetModuleInstance(HINSTANCE instance);
void Log(const wchar_t* format, ...);

}  // namespace qor_animation
