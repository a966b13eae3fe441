#include "frame/shell_platform.h"

#include "base/trace.h"

namespace {
// The platform's menu bar window class: an empty bar is a hidden strip at the bottom that the
// current widget fills with its own soft keys later.
constexpr wchar_t kMenuBarClass[] = L"menu_worker";

LRESULT CALLBACK MenuBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}
}  // namespace

HWND CreateFrameMenuBar(HWND owner, HINSTANCE instance) {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = MenuBarProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kMenuBarClass;
    RegisterClassW(&windowClass);  // a second frame finds it registered
    HWND bar =
        CreateWindowExW(0, kMenuBarClass, L"", WS_POPUP, 0, 0, 0, 0, owner, nullptr, instance, nullptr);
    if (bar == nullptr) DebugTrace(L"QorHome menu bar window FAIL, %u", unsigned(GetLastError()));
    return bar;
}

bool RemoveShellNotification(const CLSID&, DWORD) {
    // The phone's shell keeps no new-message notifications on this handset yet: nothing to remove.
    return true;
}

bool CloseProgramsForMemory(DWORD) {
    // Nothing else runs that could be closed for memory; report that nothing was freed.
    return false;
}

void InitShellExtraControls() {}

DWORD QueryDisplayOrientation() {
    return 0;
}

bool SetDisplayOrientation(DWORD orientation) {
    return orientation == 0;
}
