// QorAnimation.dll's entry point and its two exports, which the device's start-up and shut-down
// sequence calls.
#include <windows.h>

#include <initializer_list>

#include "animation_player.h"

using qor_animation::Log;

// The instance is stored before any export can run, because RunAnimationWindow registers its
// window class with it.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    qor_animation::SetModuleInstance(instance);
    if (reason == DLL_PROCESS_ATTACH) Log(L"Qor Animation - DLL_PROCESS_ATTACH\r\n");
    if (reason == DLL_PROCESS_DETACH) Log(L"Qor Animation - DLL_PROCESS_DETACH\r\n");
    return TRUE;
}

extern "C" void DoStartupAnimation(HWND owner, HANDLE requestStop, HANDLE done) {
    qor_animation::PlayAnimation(owner, requestStop, done, 0);
}

// The function number may come back as 0, which plays the start-up files at shut-down. Without an
// owner the call blocks in the message loop of the library's own window.
extern "C" void DoShutdownAnimation(HWND owner, HANDLE requestStop, HANDLE done) {
    const DWORD function = qor_animation::ShutdownFunction();
    if (owner)
        qor_animation::PlayAnimation(owner, requestStop, done, function);
    else
        qor_animation::RunAnimationWindow(requestStop, done, function);
    // The raw frame buffer was written behind the window system's back, so these two windows must
    // be told to repaint.
    for (const wchar_t* name : {L"HHTaskBar", L"MS_SIPBUTTON"})
        if (HWND window = FindWindowW(name, nullptr)) InvalidateRect(window, nullptr, TRUE);
}
