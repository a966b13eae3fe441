/*
 * Wraps calls to the platform's shell, display, accelerator, device and service functions and
 * turns their results into plain handles, flags and numbers. The functions share no state; the one
 * link is that TranslateShellAccelerator takes the table from LoadShellAccelerators and accepts
 * null.
 */
#include "frame/shell_platform.h"

#include "base/trace.h"

HWND CreateFrameMenuBar(HWND owner, HINSTANCE instance) {
    SHMENUBARINFO info = {};
    info.cbSize = sizeof(info);
    info.hwndParent = owner;
    info.dwFlags = SHCMBF_EMPTYBAR | SHCMBF_HIDESIPBUTTON;  // 5
    info.hInstRes = instance;
    if (!SHCreateMenuBar(&info)) {
        DebugTrace(L"QorHome SHCreateMenuBar error %u", unsigned(GetLastError()));
        return nullptr;
    }
    return info.hwndMB;
}

bool RemoveShellNotification(const CLSID& notificationClass, DWORD id) {
    return SUCCEEDED(SHNotificationRemove(&notificationClass, id));
}

bool CloseProgramsForMemory(DWORD bytes) {
    return SHCloseApps(bytes) != FALSE;
}

void InitShellExtraControls() {
    SHInitExtraControls();
}

DWORD QueryDisplayOrientation() {
    DEVMODEW mode = {};
    mode.dmSize = sizeof(mode);
    mode.dmFields = DM_DISPLAYORIENTATION;
    // With CDS_TEST nothing is changed; the current orientation is filled in instead. A refusal
    // also gives 0, so callers cannot tell it from an unrotated display.
    if (ChangeDisplaySettingsExW(nullptr, &mode, nullptr, CDS_TEST, nullptr) != DISP_CHANGE_SUCCESSFUL)
        return 0;
    return mode.dmDisplayOrientation;
}

bool SetDisplayOrientation(DWORD orientation) {
    DEVMODEW mode = {};
    mode.dmSize = sizeof(mode);
    mode.dmFields = DM_DISPLAYORIENTATION;
    mode.dmDisplayOrientation = orientation;
    return ChangeDisplaySettingsExW(nullptr, &mode, nullptr, CDS_RESET, nullptr) == DISP_CHANGE_SUCCESSFUL;
}

HACCEL LoadShellAccelerators(HINSTANCE instance, UINT id) {
    return LoadAcceleratorsW(instance, MAKEINTRESOURCE(id));
}

bool TranslateShellAccelerator(HWND window, HACCEL table, MSG* message) {
    // True means the message was consumed and must not be dispatched again.
    return table != nullptr && TranslateAcceleratorW(window, table, message) != 0;
}

bool SendDeviceControl(HANDLE device, DWORD code, const void* input, DWORD inputSize) {
    DWORD returned = 0;
    // DeviceIoControl needs a place for the byte count when no OVERLAPPED is given, even with no
    // output buffer.
    return DeviceIoControl(device, code, const_cast<void*>(input), inputSize, nullptr, 0, &returned,
                           nullptr) != FALSE;
}

HANDLE StartService(const wchar_t* name, DWORD flags) {
    return ActivateService(name, flags);
}
