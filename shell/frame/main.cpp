// \Windows\Pelara2D.exe
#include <windows.h>

#include "frame/main_window.h"

// Starts the shell through ShellMain with its window shown normally.
int main() {
    return ShellMain(GetModuleHandleW(nullptr), nullptr, GetCommandLineW(), SW_SHOW);
}
