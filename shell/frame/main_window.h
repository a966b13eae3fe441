// The shell's entry point and its one top-level window "QorPelara2D": single instance, start-up,
// the window procedure, the hardware-key hook, the hand-over of typed characters to the dialer and
// the orderly tear-down.
#pragma once

#include <windows.h>

constexpr wchar_t kShellWindowClass[] = L"QorPelara2D";

// The whole program: returns the exit code.
int ShellMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showCommand);
LRESULT CALLBACK ShellWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The tear-down; 1. Also when start-up fails after the singletons exist.
int OnDestroy();
void ResetOrientation();
DWORD GetDisplayOrientation();
int SetKeyHook(int enable);
void SendCharToDialer(WPARAM character, LPARAM keyData);
int FindPasswordDialog();

HWND GetShellMainWindow();
bool IsShellActive();
void SetRepaintPending(bool pending);

// The key-hook record handed to the keyboard driver.
struct KeyHookRecord {
    DWORD keyNumber;
    BYTE keyCode;
    BYTE padding[3];
    DWORD enable;
    DWORD flags;
};
static_assert(sizeof(KeyHookRecord) == 16, "the driver reads 16 bytes");

constexpr DWORD kKeyHookNumber = 26;
constexpr BYTE kKeyHookCode = 0x5C;
constexpr DWORD kKeyHookFlags = 0x10000;
constexpr DWORD kKeyHookIoctl = 0xB2028;

// The answer to a key event's data word: the key byte echoed with the handled bits.
constexpr DWORD KeyHookAnswer(DWORD eventData) {
    return (((eventData >> 4) & 0xFF) << 4) | 0x8 | 0x1;
}
