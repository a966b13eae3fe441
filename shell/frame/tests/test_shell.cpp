// \Windows\Pelara2DTest.exe: the shell with the test widgets as its first tabs, for the tests that
// need the shell as a process of its own.
#include <windows.h>

#include "frame/main_window.h"
#include "test_widget.h"

int main() {
    frame_test::RegisterTestWidgets();
    return ShellMain(GetModuleHandleW(nullptr), nullptr, GetCommandLineW(), SW_SHOW);
}
