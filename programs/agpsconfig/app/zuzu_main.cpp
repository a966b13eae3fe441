// ZuzuConfig: one instance; its hidden window runs the settings dialog inside WM_CREATE and is
// never made, so the program ends with the dialog.
#include <windows.h>

#include "agps_dialog.h"
#include "agps_settings.h"
#include "handset/aygshell.h"

namespace {
constexpr UINT kClassName = 2, kTitle = 2008, kMainMenuBar = 102;
constexpr int kIcon = 101;

HINSTANCE g_instance = nullptr;
HWND g_menuBar = nullptr;
// One structure serves both WM_ACTIVATE and WM_SETTINGCHANGE, because the shell helpers keep state
// in it between the messages.
SHACTIVATEINFO g_activate{sizeof(SHACTIVATEINFO)};

// Returns only when the dialog has closed. The start state is set before DoModal, so the dialog
// finds the stored values as it initialises.
void RunSettings(HWND window) {
    SHMENUBARINFO bar{};
    bar.cbSize = sizeof bar;
    bar.hwndParent = window;
    bar.nToolBarId = kMainMenuBar;
    bar.hInstRes = g_instance;
    g_menuBar = SHCreateMenuBar(&bar) ? bar.hwndMB : nullptr;

    CAGPSDialog dialog(g_instance, window);
    const DWORD enable = zuzu::ReadEnableZuzuAtStart();
    const std::wstring network = zuzu::GetSettingString(L"Network");
    const std::wstring connection = zuzu::GetSettingString(L"GPRSConnection");
    dialog.SetStartState(enable, network.c_str(), connection.c_str());
    dialog.DoModal(window);
}

LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            RunSettings(window);
            // -1 makes CreateWindowExW destroy the window and return null. The WM_DESTROY that
            // follows removes the menu bar and posts the quit message.
            return -1;
        case WM_DESTROY:
            if (g_menuBar) DestroyWindow(g_menuBar);
            g_menuBar = nullptr;
            PostQuitMessage(0);
            return 0;
        case WM_ACTIVATE:
            SHHandleWMActivate(window, wParam, lParam, &g_activate, 0);
            return 0;
        case WM_SETTINGCHANGE:
            SHHandleWMSettingChange(window, wParam, lParam, &g_activate);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}
}  // namespace

int main() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    g_instance = instance;
    wchar_t title[260] = {}, className[260] = {};
    LoadStringW(instance, kTitle, title, 260);
    LoadStringW(instance, kClassName, className, 260);
    // The running program is usually showing its dialog, not its main window, so the last active
    // popup is brought forward.
    if (HWND running = FindWindowW(className, title)) {
        SetForegroundWindow(GetLastActivePopup(running));
        return 0;
    }
    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = MainProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCE(kIcon));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = className;
    if (!RegisterClassW(&wc)) return 0;
    // The whole settings session takes place inside this call. Its result is not needed, as it is
    // null either way.
    CreateWindowExW(0, className, title, WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                    CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
    MSG msg;
    // The quit message is normally waiting already, so the loop ends at once. Comparing with 0
    // also ends it on the error return of -1.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
