/*
 * Runs the shell as a single process with one top-level window. ShellMain claims the mutex, lets
 * InstanceStartUp create the window and then pumps messages, which ShellWindowProc turns into
 * calls on the current FrameControl. A second thread waits for the hardware key and posts
 * WM_SHELL_GO_HOME, so frame work stays on the window's thread. Globals carry the state between
 * these paths: activity, a postponed repaint, the orientation last seen and the key-hook handles.
 * A guarded WM_CLOSE leads to OnDestroy, whose DestroyWindow brings WM_DESTROY and so ends the
 * message loop.
 */
#include "frame/main_window.h"

#include <cwchar>

#include "base/font_factory.h"
#include "base/image_factory.h"
#include "base/shell_module.h"
#include "base/trace.h"
#include "frame/frame_control.h"
#include "frame/messages.h"
#include "frame/power_monitor.h"
#include "frame/render_cache.h"
#include "frame/shell_platform.h"

namespace {

constexpr wchar_t kMutexName[] = L"QorPelara2D";
constexpr int kInstanceAttempts = 5;
constexpr DWORD kMemoryToFree = 10000000;
constexpr int kMemoryRequests = 20;
constexpr DWORD kPasswordSearchMs = 30000;
constexpr int kDialerSearches = 11;
constexpr int kDialerButtonId = 23041;

HINSTANCE g_instance = nullptr;
HWND g_mainWindow = nullptr;
HANDLE g_instanceMutex = nullptr;
LONG g_active = 0;
LONG g_repaintPending = 0;
DWORD g_displayOrientation = 0;
KeyHookRecord g_keyHookRecord = {};
HANDLE g_getEvent = nullptr;
HANDLE g_sendBackEvent = nullptr;
HANDLE g_keyHookStop = nullptr;
HANDLE g_keyHookThread = nullptr;
bool g_keyHookInstalled = false;
DWORD g_passwordSearchStart = 0;
// A separate flag, because 0 is a valid GetTickCount value and can't mark a search that has not
// begun.
bool g_passwordSearchStarted = false;

bool ClassIs(HWND window, const wchar_t* name) {
    wchar_t found[64] = {};
    return window != nullptr && GetClassNameW(window, found, 64) > 0 && _wcsicmp(found, name) == 0;
}

void PokeTaskBar() {
    if (HWND taskBar = FindWindowW(L"HHTaskBar", nullptr)) PostMessageW(taskBar, WM_TASKBAR_REFRESH, 0, 0);
}

// The hardware-key hook's thread: answers the keyboard driver at once and leaves going home to the
// user-interface thread.
DWORD WINAPI KeyHookThread(LPVOID) {
    if (g_getEvent == nullptr) return 1;
    HANDLE waits[2] = {g_keyHookStop, g_getEvent};
    for (;;) {
        DWORD woken = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        // The stop event has the lower index, so it wins when both are signalled; a failed wait
        // also ends the thread.
        if (woken != WAIT_OBJECT_0 + 1) return 0;
        DWORD data = GetEventData(g_getEvent);
        if ((data & 1) == 0) {
            HWND foreground = GetForegroundWindow();
            if (ClassIs(foreground, kShellWindowClass)) PostMessageW(foreground, WM_SHELL_GO_HOME, 0, 0);
        }
        // The data has to be stored before the event is set, or the waiting side could wake to an
        // old answer. For data 0x5C0 the key byte is 0x5C and the answer 0x5C9.
        SetEventData(g_sendBackEvent, KeyHookAnswer(data));
        SetEvent(g_sendBackEvent);
    }
}

// Brings up the factories, the frame, the window and the key hook in that order. A false result
// may leave some of them in place, so the caller has to run OnDestroy.
bool InstanceStartUp(HINSTANCE instance, int showCommand) {
    g_instance = instance;
    SetShellInstance(instance);
    InitShellExtraControls();
    ImageFactory* images = ImageFactory::Instance();
    if (images == nullptr || FAILED(images->Initialize())) return false;
    // The frame must exist before CreateWindowExW, because WM_CREATE arrives inside that call and
    // fails with -1 when FrameControl::Current() is null.
    if (FrameControl::Instance() == nullptr) return false;

    WNDCLASSW windowClass = {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = ShellWindowProc;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = kShellWindowClass;
    if (!RegisterClassW(&windowClass)) return false;

    RECT work = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    HWND window = CreateWindowExW(0x4, kShellWindowClass, nullptr, 0x90010000, work.left, work.top,
                                  work.right, work.bottom - work.top, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) return false;
    // Set only once creation has succeeded: during WM_CREATE GetShellMainWindow() still returns
    // null, and after a failure OnDestroy has no window to destroy.
    g_mainWindow = window;
    SetKeyHook(1);
    ShowWindow(window, showCommand);
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
    return true;
}

// Tells the close that ends the shell from other WM_CLOSE messages: both parameters must match the
// pair supplied by FrameControl, compared in their low 32 bits.
bool IsGuardedClose(WPARAM wParam, LPARAM lParam) {
    WPARAM guardW = 0;
    LPARAM guardL = 0;
    FrameControl::GetCloseGuard(&guardW, &guardL);
    return DWORD(wParam) == DWORD(guardW) && DWORD(lParam) == DWORD(guardL);
}

// Handles activation in stages, and an early return keeps the later ones, above all
// frame->OnActivate, from running. Activation without a click (WA_ACTIVE) passes through the
// password and power checks; a click (WA_CLICKACTIVE) skips both and repaints from the cache.
// WA_INACTIVE only clears the active flag and tells the frame.
void OnActivateMessage(HWND window, WPARAM wParam) {
    int state = LOWORD(wParam);
    if (state == WA_ACTIVE || state == WA_CLICKACTIVE) {
        InterlockedExchange(&g_active, 1);
        if (InterlockedExchange(&g_repaintPending, 0) != 0) InvalidateRect(window, nullptr, FALSE);
    } else if (state == WA_INACTIVE) {
        InterlockedExchange(&g_active, 0);
    }
    if (state == WA_ACTIVE && FindPasswordDialog() == 1) {
        DebugTrace(L"QorHome Find PasswordDialog!");
        return;
    }
    if (state == WA_ACTIVE || state == WA_CLICKACTIVE) {
        if (g_displayOrientation != 0) ResetOrientation();
        PokeTaskBar();
        if (state == WA_CLICKACTIVE) RepaintFromCache(window);
    }
    if (state == WA_ACTIVE && PowerMonitor().GetPowerState() == CPowerMonitorMgr::kSuspending) {
        PowerMonitor().Log(L"QorHome WM_ACTIVE IGNORE_BY_POWER(%x)!",
                           unsigned(PowerMonitor().GetPowerState()));
        return;
    }
    if (FrameControl* frame = FrameControl::Current()) frame->OnActivate(state);
}

LRESULT DefaultWay(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    bool handled = false;
    LRESULT result = 0;
    if (FrameControl* frame = FrameControl::Current()) {
        result = frame->DefaultHandler(window, message, wParam, lParam, &handled);
    }
    return handled ? result : DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

HWND GetShellMainWindow() {
    return g_mainWindow;
}

bool IsShellActive() {
    return g_active != 0;
}

void SetRepaintPending(bool pending) {
    InterlockedExchange(&g_repaintPending, pending ? 1 : 0);
}

// Returns 0 without entering the message loop when another shell is found, when no attempt gets
// the mutex or when start-up fails; otherwise the exit code is the one carried by WM_QUIT.
int ShellMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int showCommand) {
    bool single = false;
    for (int attempt = 0; attempt < kInstanceAttempts && !single; ++attempt) {
        HANDLE mutex = CreateMutexW(nullptr, FALSE, kMutexName);
        if (mutex == nullptr) {
            Sleep(100);
            continue;
        }
        // GetLastError has to be read straight after CreateMutexW: a valid handle also comes back
        // when the mutex already exists.
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            g_instanceMutex = mutex;  // held for the life of the process
            single = true;
            break;
        }
        // Left open, this handle would keep the name alive after the other owner has gone, and the
        // next attempt would find it taken by this very process.
        CloseHandle(mutex);
        if (HWND running = FindWindowW(kShellWindowClass, nullptr)) {
            DebugTrace(L"QorHome another shell runs: brought to the front");
            // Setting the low bit makes Windows CE bring forward the windows owned by that window
            // as well.
            SetForegroundWindow(reinterpret_cast<HWND>(UINT_PTR(running) | 1));
            return 0;
        }
        DebugTrace(L"QorHome mutex without a window, attempt %d", attempt + 1);
    }
    if (!single) return 0;

    // Done before InstanceStartUp, so that the work area it reads for the window belongs to
    // orientation 0.
    ResetOrientation();
    if (!InstanceStartUp(instance, showCommand)) {
        OnDestroy();
        return 0;
    }
    // Started from the phone's start list, the command line is the entry's number: the boot
    // learns that the shell is up.
    if (commandLine != nullptr && commandLine[0] >= L'0' && commandLine[0] <= L'9') {
        // wcstoul stops at the first character that isn't a digit, so "50 x" signals 50.
        SignalStarted(DWORD(wcstoul(commandLine, nullptr, 10)));
    }
    HACCEL accelerators = LoadShellAccelerators(instance, 2);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!TranslateShellAccelerator(message.hwnd, accelerators, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    g_mainWindow = nullptr;
    return int(message.wParam);
}

LRESULT CALLBACK ShellWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    FrameControl* frame = FrameControl::Current();
    switch (message) {
        case WM_CREATE:
            if (frame == nullptr || FAILED(frame->Initialize(window, g_instance))) {
                DebugTrace(L"QorHome Initialize FAIL");
                // -1 makes CreateWindowExW destroy the window and return null, which
                // InstanceStartUp reports as a failed start.
                return -1;
            }
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WM_SIZE: {
            RECT client = {};
            GetClientRect(window, &client);
            int screenWidth = GetSystemMetrics(SM_CXSCREEN);
            g_displayOrientation = GetDisplayOrientation();
            GetRenderCache().OnResize(window, client.left, client.top, client.right - client.left,
                                      client.bottom - client.top);
            if (frame != nullptr) frame->OnSize(screenWidth);
            // The cache stays unready until a WM_PAINT with a non-empty client area has been
            // drawn.
            GetRenderCache().SetReady(false);
            return 0;
        }
        case WM_ACTIVATE:
            OnActivateMessage(window, wParam);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            PaintWindow(window, dc, &paint.rcPaint);
            EndPaint(window, &paint);
            RECT client = {};
            GetClientRect(window, &client);
            if (!GetRenderCache().IsReady() && client.right > client.left && client.bottom > client.top) {
                GetRenderCache().SetReady(true);
            }
            return 0;
        }
        case WM_CLOSE:
            if (IsGuardedClose(wParam, lParam)) {
                DebugTrace(L"QorHome WM_CLOSE from plug-in");
                OnDestroy();
                return 0;
            }
            DebugTrace(L"QorHome WM_CLOSE from others, do nothing!");
            // A close from elsewhere is taken as a call for memory: up to 20 requests with 50 ms
            // after each failure, so about a second of sleep at most on this thread, ending at the
            // first success.
            for (int i = 0; i < kMemoryRequests; ++i) {
                if (CloseProgramsForMemory(kMemoryToFree)) break;
                Sleep(50);
            }
            return 1;
        case WM_ERASEBKGND:
            return 1;
        case WM_SETTINGCHANGE:
            if (frame != nullptr) frame->OnSettingChange();
            return 0;
        case WM_HELP: {
            wchar_t line[] = L"file:mainhelp.htm#Help_Contents";
            PROCESS_INFORMATION info = {};
            if (CreateProcessW(L"peghelp.exe", line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                               &info)) {
                CloseHandle(info.hThread);
                CloseHandle(info.hProcess);
            }
            return 1;
        }
        case WM_NCACTIVATE:
            if (wParam == 1) SendMessageW(window, WM_REFRESH_TASKBAR, 0, 0);
            return DefaultWay(window, message, wParam, lParam);
        case WM_KEYDOWN:
            if (frame != nullptr) frame->OnKeyDown(wParam, lParam);
            return 0;
        case WM_KEYUP:
            if (frame != nullptr) frame->OnKeyUp(wParam, lParam);
            return 0;
        case WM_CHAR:
            if (wParam == 8 || wParam == 13) return 0;
            SendCharToDialer(wParam, lParam);
            return 1;
        case WM_COMMAND:
            if (frame != nullptr) {
                if (HIWORD(wParam) == 0) {
                    frame->OnCommand(LOWORD(wParam));
                } else {
                    bool handled = false;
                    frame->DefaultHandler(window, message, wParam, lParam, &handled);
                }
            }
            return 0;
        case WM_VSCROLL:
            return frame != nullptr ? frame->OnVScroll(wParam, lParam) : 0;
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP: {
            // The cast to short keeps the sign: 0xFFFB becomes -5 rather than 65531, which matters
            // for points left of or above the client area.
            int x = short(LOWORD(lParam));
            int y = short(HIWORD(lParam));
            if (frame == nullptr) return 0;
            if (message == WM_MOUSEMOVE) frame->OnMouseMove(x, y);
            if (message == WM_LBUTTONDOWN) frame->OnLButtonDown(x, y);
            if (message == WM_LBUTTONUP) frame->OnLButtonUp(x, y);
            return 0;
        }
        case WM_SHELL_NOP:
        case WM_SHELL_IGNORED:
            return 0;
        case WM_SHELL_GO_HOME:
            if (frame != nullptr && !frame->IsHomeCurrent()) frame->GoHome();
            SetForegroundWindow(window);
            PokeTaskBar();
            return 0;
        default:
            return DefaultWay(window, message, wParam, lParam);
    }
}

// Runs from ShellMain after a failed start and from the guarded WM_CLOSE. Handles are checked and
// cleared, so a partly finished start-up can be torn down too.
int OnDestroy() {
    if (g_keyHookThread != nullptr) {
        SetEvent(g_keyHookStop);
        // The thread must have ended before its events are closed. It posts its messages to
        // windows and never sends them, so it can't be stuck waiting for this thread meanwhile.
        WaitForSingleObject(g_keyHookThread, INFINITE);
        CloseHandle(g_keyHookThread);
        g_keyHookThread = nullptr;
    }
    if (g_getEvent != nullptr) CloseHandle(g_getEvent);
    g_getEvent = nullptr;
    // Only a hook this shell installed is removed: a start-up that failed leaves the driver alone.
    if (g_keyHookInstalled) SetKeyHook(0);
    if (g_sendBackEvent != nullptr) CloseHandle(g_sendBackEvent);
    g_sendBackEvent = nullptr;
    if (g_keyHookStop != nullptr) CloseHandle(g_keyHookStop);
    g_keyHookStop = nullptr;
    FontFactory::Deinitialize();
    DebugTrace(L"OnDestroy FontFactory::Deinitialize End");
    FrameControl::Deinitialize();
    DebugTrace(L"OnDestroy FrameControl::Deinitialize End");
    ImageFactory::Deinitialize();
    DebugTrace(L"OnDestroy ImageFactory::Deinitialize End");
    if (g_mainWindow != nullptr) {
        HWND window = g_mainWindow;
        // Cleared first, so code running during DestroyWindow already gets null from
        // GetShellMainWindow(). WM_DESTROY then posts the quit message.
        g_mainWindow = nullptr;
        DestroyWindow(window);
    }
    return 1;
}

void ResetOrientation() {
    if (QueryDisplayOrientation() != 0) SetDisplayOrientation(0);
    g_displayOrientation = 0;
}

DWORD GetDisplayOrientation() {
    return QueryDisplayOrientation();
}

// Creates the events and the thread when enabling, then sends the record to KBD1:. The result is 1
// whether or not the driver takes it; failures are only traced.
int SetKeyHook(int enable) {
    g_keyHookRecord = {};
    g_keyHookRecord.keyNumber = kKeyHookNumber;
    g_keyHookRecord.keyCode = kKeyHookCode;
    g_keyHookRecord.enable = enable ? 1 : 0;
    g_keyHookRecord.flags = kKeyHookFlags;
    // All this precedes the driver call, so that the first key event finds the named events in
    // place. With key number 26 both names end in _26.
    if (enable) {
        wchar_t name[64];
        StringCchPrintfW(name, 64, L"GetFromKeyEvent_%d", int(kKeyHookNumber));
        g_getEvent = CreateEventW(nullptr, FALSE, FALSE, name);
        StringCchPrintfW(name, 64, L"SendBackToKeyEvent_%d", int(kKeyHookNumber));
        g_sendBackEvent = CreateEventW(nullptr, FALSE, FALSE, name);
        g_keyHookStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (g_keyHookStop != nullptr)
            g_keyHookThread = CreateThread(nullptr, 0, KeyHookThread, nullptr, 0, nullptr);
    }
    g_keyHookInstalled = enable != 0;
    HANDLE keyboard =
        CreateFileW(L"KBD1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (keyboard == INVALID_HANDLE_VALUE) {
        DebugTrace(L"QorHome SetKeyHook(%d): CreateFile KBD1: FAIL, error %u", enable,
                   unsigned(GetLastError()));
        return 1;
    }
    if (!SendDeviceControl(keyboard, kKeyHookIoctl, &g_keyHookRecord, sizeof(g_keyHookRecord))) {
        DebugTrace(L"QorHome SetKeyHook(%d): DeviceIoControl FAIL, error %u", enable,
                   unsigned(GetLastError()));
    }
    CloseHandle(keyboard);
    return 1;
}

// Passes a character typed on the shell to the phone dialer, starting cprog.exe first if its
// window isn't there. The search blocks the calling thread, with about 1.1 seconds of sleep at
// most (11 passes of 100 ms), and the character is dropped if no dialer dialog turns up.
void SendCharToDialer(WPARAM character, LPARAM keyData) {
    if (FindWindowW(L"MSCProg", nullptr) == nullptr) {
        PROCESS_INFORMATION info = {};
        if (CreateProcessW(L"\\windows\\cprog.exe", nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                           nullptr, &info)) {
            CloseHandle(info.hThread);
            CloseHandle(info.hProcess);
        }
    }
    HWND target = nullptr;
    for (int search = 0; search < kDialerSearches && target == nullptr; ++search) {
        for (HWND top = FindWindowW(L"Dialog", nullptr); top != nullptr && target == nullptr;
             top = GetWindow(top, GW_HWNDNEXT)) {
            for (HWND child = GetWindow(top, GW_CHILD); child != nullptr;
                 child = GetWindow(child, GW_HWNDNEXT)) {
                if (ClassIs(child, L"MS_PHONE_BUTTON") && GetDlgCtrlID(child) == kDialerButtonId) {
                    target = GetParent(child);
                    break;
                }
            }
        }
        // Also slept after a hit, so the dialog gets 100 ms before the character is posted.
        Sleep(100);
    }
    if (target == nullptr) return;
    SetForegroundWindow(reinterpret_cast<HWND>(UINT_PTR(target) | 1));
    PostMessageW(target, WM_CHAR, character, keyData);
}

namespace {
struct PasswordSearch {
    HWND found = nullptr;
};

bool HasChildOfClass(HWND parent, const wchar_t* name) {
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (ClassIs(child, name)) return true;
    }
    return false;
}

// TRUE means go on to the next window; FALSE stops EnumWindows with the match stored. A window
// qualifies when its process is services.exe and it has both a "Dialer" and an "sbedit" child.
BOOL CALLBACK QualifiesAsPasswordScreen(HWND window, LPARAM context) {
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    HANDLE process = OpenProcess(0, FALSE, processId);
    if (process == nullptr) return TRUE;
    wchar_t module[MAX_PATH] = {};
    DWORD length = GetModuleFileNameW(reinterpret_cast<HMODULE>(process), module, MAX_PATH);
    CloseHandle(process);
    if (length == 0 || _wcsicmp(module, L"\\windows\\services.exe") != 0) return TRUE;
    if (!HasChildOfClass(window, L"Dialer") || !HasChildOfClass(window, L"sbedit")) return TRUE;
    reinterpret_cast<PasswordSearch*>(context)->found = window;
    return FALSE;
}
}  // namespace

// Looks for the password screen only during the 30 seconds after the first call; once they are
// over it returns 0 without enumerating windows. A screen that is found gets the foreground, and
// the result is 1.
int FindPasswordDialog() {
    if (!g_passwordSearchStarted) {
        g_passwordSearchStarted = true;
        g_passwordSearchStart = GetTickCount();
    }
    // Unsigned subtraction survives the wrap of the tick count: start 0xFFFFFF00 and now 0x100
    // give 0x200, that is 512 ms.
    if (GetTickCount() - g_passwordSearchStart >= kPasswordSearchMs) return 0;
    PasswordSearch search;
    EnumWindows(QualifiesAsPasswordScreen, reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr) return 0;
    SetForegroundWindow(search.found);
    return 1;
}
