// Pelara2DListLauncher: the program list the shell's launcher tab starts, for one launcher slot
// ("0" to "17"), to open a program ("-1"), or to look only ("18" and above).
#include <string>

#include "handset/aygshell.h"
#include "handset/kernel.h"
#include "handset/modules.h"
#include "handset/user.h"
#include "launcher_record.h"
#include "program_dialog.h"

namespace {

// Turns the command line into a slot number and runs one CProgramDialog modally over a plain white
// host window. The window class name, loaded from the resources, also serves to find an instance
// that is already running; this start then hands it the foreground and ends. Once the dialog has
// closed, a posted WM_DESTROY leads through the window procedure to PostQuitMessage, which ends
// the message loop and with it the program.
constexpr int kClassNameChars = 100;

SHACTIVATEINFO g_activation;

LRESULT CALLBACK ListLauncherWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: {
            SHDoneButton(window, SHDB_SHOW);
            g_activation = SHACTIVATEINFO{};
            g_activation.cbSize = sizeof g_activation;
            return 0;
        }
        case WM_ACTIVATE:
            SHHandleWMActivate(window, wParam, lParam, &g_activation, 0);
            return 0;
        case WM_SETTINGCHANGE:
            SHHandleWMSettingChange(window, wParam, lParam, &g_activation);
            return 0;
        case WM_PAINT: {
            // Nothing is painted here, but the update region must be cleared, or Windows would
            // keep generating WM_PAINT.
            ValidateRect(window, nullptr);
            return 0;
        }
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

int main() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    const int slot = listlauncher::SlotOfCommandLine(GetCommandLineW());
    SHInitExtraControls();

    wchar_t className[kClassNameChars + 1] = {};
    LoadStringW(instance, listlauncher::kStringClassName, className, kClassNameChars);
    if (HWND running = FindWindowW(className, L"")) {
        // The flag in the handle's lowest bit brings the running one's dialog forward with it.
        SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<UINT_PTR>(running) | 1));
        return 0;
    }

    WNDCLASSW windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = ListLauncherWndProc;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = className;
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, className, L"", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);

    auto* dialog = new listlauncher::CProgramDialog(instance, window, slot);
    dialog->DoModal(nullptr);
    // Posted after DoModal has returned, so it waits in the queue for the loop below; the window
    // procedure answers it with PostQuitMessage(0).
    if (window) PostMessageW(window, WM_DESTROY, 0, 0);
    delete dialog;

    MSG message{};
    // Without a window no WM_DESTROY was posted, so GetMessageW would wait for a WM_QUIT that does
    // not come.
    if (!window) return 0;
    while (GetMessageW(&message, nullptr, 0, 0)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return int(message.wParam);
}
