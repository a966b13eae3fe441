// Pelara2DPlugin: the Today item that waits for the phone, starts the shell and watches it.
#include <windows.h>

#include <atomic>

#include "close_guard.h"
#include "handset/sim.h"
#include "plugin_texts.h"
#include "today_item.h"
#include "today_settings.h"

namespace today {

namespace {
// Keeps a child window on the Today screen and a worker thread that brings up the shell program
// and watches it. The Today screen calls InitializeCustomItem, which creates the window and starts
// the worker. The worker waits until the device is ready, finds or launches the shell, then sleeps
// until the shell ends or unloading is requested. Progress reaches the window through the shared
// state field, and the end of the shell arrives as a posted message that leads to a fresh worker.
// Destroying the window stops the worker before the handles they share are closed.
constexpr wchar_t kItemClass[] = L"QorPelara2DToday";
constexpr wchar_t kShellClass[] = L"QorPelara2D";
constexpr wchar_t kShellPath[] = L"\\Windows\\Pelara2D.exe";
constexpr wchar_t kTodayClass[] = L"DesktopExplorerWindow";
constexpr wchar_t kOwnItemKey[] = L"Software\\Microsoft\\Today\\Items\\Lumetra";
constexpr DWORD kPause = 200;

LRESULT CALLBACK PluginWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The one process-wide item. The worker and the user-interface thread share the fields marked
// atomic; the worker hands over to the window only by posting and by invalidating, never by painting.
class CPelara2DPlugin {
public:
    HINSTANCE instance = nullptr;
    std::atomic<HWND> window{nullptr};
    std::atomic<HWND> shellWindow{nullptr};
    HANDLE worker = nullptr;
    // Auto-reset, so one signal ends one wait. A wait that consumes it must make the worker
    // return, or TerminateWorkerThread could block for good.
    HANDLE unloadEvent = nullptr;
    // Opened and closed by the running worker; Uninitialize touches it only after that thread has
    // ended.
    HANDLE shellProcess = nullptr;
    DWORD itemHeight = 0;
    LONG workTop = 0;
    // Milliseconds paused for the state store window. The count carries over from a stopped worker
    // to the next one and returns to 0 once a worker passes the launch check.
    DWORD stateStoreWait = 0;
    // Limit for stateStoreWait in milliseconds; 0 means wait without limit.
    DWORD maxWaitStateStore = 0;
    std::atomic<bool> shown{false};
    bool initialised = false;
    bool othersDisabled = false;
    // Local time of the last launch attempt, not of the last success; 0 until one is made after
    // Initialize.
    std::atomic<ULONGLONG> lastLaunch{0};
    TodayColors colors;
    // GetTickCount value taken at the end of the last resize.
    DWORD lastResize = 0;
    CPluginLocalization* texts = nullptr;
    std::atomic<int32_t> state{kWaiting};

    HWND Initialize(HWND parent);
    void Uninitialize();
    bool RunPelara(BOOL userStarted);
    void RunApp(BOOL userStarted);
    void OnAppTerminated();
    void TerminateWorkerThread();
    bool WaitForEvent(const wchar_t* name, DWORD timeout);
    bool WaitForShell();
    bool IsSIMUnlocked(DWORD* pinLock);
    void Resize2DPelara();
    void OnPaint(HWND window, HDC dc);
    void Worker(BOOL userStarted);

private:
    // A pause of the worker; false when the item is being unloaded.
    bool Pause() { return WaitForSingleObject(unloadEvent, kPause) == WAIT_TIMEOUT; }
    // Stores the value before invalidating, so the paint that follows already sees the new state.
    void SetState(int32_t value) {
        state = value;
        Repaint();
    }
    void Repaint() {
        // Loads the handle once, because the other thread may clear the field between a test and a
        // second read.
        if (HWND item = window.load()) InvalidateRect(item, nullptr, TRUE);
    }
    bool WaitForWelcomeScreen();
    bool WaitForStateStore();
    // 1: go on to the desktop module, 0: go on to the Today check, -1: fail.
    int WaitForPhoneProgram();
    bool WaitForDesktopExplorer();
    bool LoadDesktopModule();
};

CPelara2DPlugin g_plugin;

DWORD ReadDword(const wchar_t* path, const wchar_t* name, DWORD fallback) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return fallback;
    DWORD value = 0;
    DWORD type = 0;
    DWORD bytes = sizeof value;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &bytes) !=
            ERROR_SUCCESS ||
        type != REG_DWORD) {
        // A failed query or a value of another type may have left part of its data here, so the
        // fallback is put back.
        value = fallback;
    }
    RegCloseKey(key);
    return value;
}

// The caller owns the returned handle and must close it; null means the window had no process id
// or the process could not be opened.
HANDLE OpenWindowProcess(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    return pid ? OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid) : nullptr;
}

// Finds the shell and asks it to close with the guard pair; with the wait flag, gives it 5 s.
bool ClosePelara2D(bool wait) {
    HWND shell = FindWindowW(kShellClass, nullptr);
    // Opened before the close message is posted, since afterwards the window may be gone and its
    // process id with it.
    HANDLE process = wait && shell ? OpenWindowProcess(shell) : nullptr;
    if (shell) {
        WPARAM wParam = 0;
        LPARAM lParam = 0;
        ReadCloseGuard(&wParam, &lParam);
        PostMessageW(shell, WM_CLOSE, wParam, lParam);
    }
    if (process) {
        if (WaitForSingleObject(process, 5000) != WAIT_OBJECT_0) TerminateProcess(process, DWORD(-1));
        CloseHandle(process);
    }
    // Tells whether a shell window was found, not whether it has closed.
    return shell != nullptr;
}

DWORD WINAPI WorkerThread(LPVOID userStarted) {
    g_plugin.Worker(BOOL(reinterpret_cast<INT_PTR>(userStarted)));
    return 0;
}

// Builds everything the worker needs before the window exists, and undoes it in reverse when a
// step fails. The caller starts the worker separately with RunPelara. A second call while
// initialised returns the existing window.
HWND CPelara2DPlugin::Initialize(HWND parent) {
    Trace(L"MSG_LOW", L"CPelara2DPlugin::Initialize", L"");
    if (parent == nullptr || initialised) return window;
    texts = new (std::nothrow) CPluginLocalization(GetUserDefaultUILanguage());
    if (texts == nullptr) {
        Trace(L"MSG_ERROR", L"CPelara2DPlugin::Initialize", L"new Localization FAIL");
        return nullptr;
    }
    unloadEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (unloadEvent == nullptr) {
        Trace(L"MSG_ERROR", L"CPelara2DPlugin::Initialize", L"Create unload event FAIL");
        delete texts;
        texts = nullptr;
        return nullptr;
    }
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // The item is four times as high as the strip above the work area: a work area starting at 26
    // gives a height of 104.
    itemHeight = DWORD(work.top * 4);
    workTop = work.top;
    SaveTodayColors(parent, &colors);
    lastLaunch = 0;
    maxWaitStateStore = ReadDword(L"Software\\Qor\\Pelara2D", L"MaxWaitStateStore", 0);
    shown = false;
    // Created without WS_VISIBLE, so the item stays hidden until WaitForShell shows it. WM_CREATE
    // stores the handle in the window field before this call returns.
    HWND created =
        CreateWindowExW(WS_EX_TRANSPARENT, kItemClass, L"", WS_CHILD, work.left, work.top,
                        work.right - work.left, int(itemHeight), parent, nullptr, instance, nullptr);
    if (created == nullptr) {
        CloseHandle(unloadEvent);
        unloadEvent = nullptr;
        delete texts;
        texts = nullptr;
        return nullptr;
    }
    window = created;
    initialised = true;
    return created;
}

// Runs from WM_DESTROY. The initialised flag makes a repeated call, or one during a failed
// creation, do nothing.
void CPelara2DPlugin::Uninitialize() {
    Trace(L"MSG_LOW", L"CPelara2DPlugin::Uninitialize", L"");
    if (!initialised) return;
    // Must come first: the worker still uses the unload event, the window handle and the process
    // handle that are released below.
    TerminateWorkerThread();
    if (shellWindow.load() != nullptr) {
        if (shellProcess) CloseHandle(shellProcess);
        shellProcess = nullptr;
        shellWindow = nullptr;
    }
    window = nullptr;
    lastLaunch = 0;
    state = kStartSkipped;
    CloseHandle(unloadEvent);
    unloadEvent = nullptr;
    delete texts;
    texts = nullptr;
    initialised = false;
}

// Replaces the current worker, so at most one exists at a time. The flag travels inside the
// pointer argument itself and needs no allocation.
bool CPelara2DPlugin::RunPelara(BOOL userStarted) {
    TerminateWorkerThread();
    worker =
        CreateThread(nullptr, 0, WorkerThread, reinterpret_cast<LPVOID>(INT_PTR(userStarted)), 0, nullptr);
    return worker != nullptr;
}

// Starts a worker only from the four states listed, so a tap while the shell is launching or
// running has no effect. A tap while still waiting swaps the automatic worker for a user-started
// one, which begins the waits again but skips the launch time check.
void CPelara2DPlugin::RunApp(BOOL userStarted) {
    int32_t now = state;
    if (now != kWaiting && now != kStartSkipped && now != kShellEnded && now != kStartFailed) return;
    if (!RunPelara(userStarted)) state = kStartFailed;
    if (HWND item = window.load()) {
        InvalidateRect(item, nullptr, TRUE);
        UpdateWindow(item);
    }
}

void CPelara2DPlugin::OnAppTerminated() {
    // The worker posts the message that leads here just before it returns; waiting lets it finish
    // before a new one takes its place.
    if (worker) WaitForSingleObject(worker, INFINITE);
    // Has to be set before RunApp, which would refuse to start anything from the running state.
    state = kShellEnded;
    RunApp(FALSE);
    if (HWND item = window.load()) {
        InvalidateRect(item, nullptr, TRUE);
        UpdateWindow(item);
    }
}

// Called on the window's thread, never by the worker, which would wait for itself. On return the
// thread has ended and its handle is closed.
void CPelara2DPlugin::TerminateWorkerThread() {
    if (worker == nullptr) return;
    // The event is signalled only for a thread that still runs. With no one left to consume it,
    // the signal would stay set and end the next worker at its first wait.
    if (WaitForSingleObject(worker, 0) == WAIT_TIMEOUT) {
        SetEvent(unloadEvent);
        WaitForSingleObject(worker, INFINITE);
    }
    CloseHandle(worker);
    worker = nullptr;
}

bool CPelara2DPlugin::WaitForEvent(const wchar_t* name, DWORD timeout) {
    // Opens the named event or creates it unsignalled, so it does not matter whether this side or
    // the signalling side comes first.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, name);
    if (event == nullptr) {
        Trace(L"MSG_ERROR", L"CPelara2DPlugin::WaitForEvent", L"CreateEvent %ls FAIL", name);
        return false;
    }
    HANDLE both[2] = {event, unloadEvent};
    DWORD result = WaitForMultipleObjects(2, both, FALSE, timeout);
    CloseHandle(event);
    // False covers both a timeout and an unload request. If both handles are signalled, the lower
    // index wins and the unload signal stays set for the next wait.
    return result == WAIT_OBJECT_0;
}

bool CPelara2DPlugin::WaitForWelcomeScreen() {
    for (;;) {
        HKEY key = nullptr;
        // Only the existence of the key counts; its values are not read.
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\Shell\\Booted", 0, KEY_READ, &key) == ERROR_SUCCESS) {
            RegCloseKey(key);
            return true;
        }
        if (!Pause()) {
            Trace(L"MSG_HIGH", L"CPelara2DPlugin::WaitForShell", L"WaitForWelcomeScreen(UnloadEvent)-");
            return false;
        }
    }
}

bool CPelara2DPlugin::WaitForStateStore() {
    HWND store = FindWindowW(L"SSUpdate.MainWnd", nullptr);
    while (store == nullptr) {
        // Giving up counts as success, so a missing store delays the start but does not prevent
        // it. With a limit of 1000 and a count from 0, five pauses give 1000, which is not above
        // the limit; the sixth gives 1200 and ends the wait.
        if (maxWaitStateStore != 0 && stateStoreWait > maxWaitStateStore) {
            Trace(L"MSG_HIGH", L"CPelara2DPlugin::WaitForShell", L"WaitForStateStore Maximum<%d>",
                  int(maxWaitStateStore));
            return true;
        }
        stateStoreWait += kPause;
        if (!Pause()) {
            Trace(L"MSG_HIGH", L"CPelara2DPlugin::WaitForShell", L"WaitForStateStore(UnloadEvent)-");
            return false;
        }
        store = FindWindowW(L"SSUpdate.MainWnd", nullptr);
    }
    // Sent rather than posted, so the worker goes on only after the store window has handled it.
    SendMessageW(store, WM_WININICHANGE, 0, 0);
    return true;
}

// Looks for the phone program in the foreground when the SIM check fails, then waits for the Today
// screen to come back to the front. The search is limited, but the wait for the Today screen ends
// only with success or unloading.
int CPelara2DPlugin::WaitForPhoneProgram() {
    DWORD pinLock = 0;
    if (IsSIMUnlocked(&pinLock)) return 0;
    // Counted in pauses of 200 ms: 31 give about 6.2 s with the PIN lock on, 6 give about 1.2 s
    // without it.
    const int limit = pinLock ? 31 : 6;
    wchar_t path[MAX_PATH] = L"";
    wchar_t className[MAX_PATH] = L"";
    for (int pauses = 0;; ++pauses) {
        // Cleared on each round, so a failed lookup is not compared with the previous round's
        // program.
        path[0] = className[0] = L'\0';
        if (HWND front = GetForegroundWindow()) {
            GetClassNameW(front, className, MAX_PATH);
            if (HANDLE process = OpenWindowProcess(front)) {
                GetModuleFileNameW(reinterpret_cast<HMODULE>(process), path, MAX_PATH);
                CloseHandle(process);
            }
        }
        if (_wcsicmp(path, L"\\windows\\cprog.exe") == 0) break;
        if (pauses == limit) {
            Trace(L"MSG_HIGH", L"CPelara2DPlugin::WaitForShell",
                  L"Not found, stop wait for PhoneCanvas <%d>, Current foreground <%ls><%ls>", pauses, path,
                  className);
            return 0;
        }
        if (!Pause()) {
            Trace(L"MSG_HIGH", L"CPelara2DPlugin::WaitForShell", L"WaitForSIMUnlocked(UnloadEvent)-");
            return -1;
        }
    }
    HWND today = FindWindowW(kTodayClass, nullptr);
    if (today == nullptr) {
        Trace(L"MSG_ERROR", L"CPelara2DPlugin::WaitForShell",
              L"WaitForSIMUnlocked(NotFoundDesktopExplorerWindow)-");
        return -1;
    }
    while (GetForegroundWindow() != today) {
        if (!Pause()) {
            Trace(L"MSG_HIGH", L"CPelara2DPlugin::WaitForShell", L"WaitForSIMUnlocked(UnloadEvent)-");
            return -1;
        }
    }
    return 1;
}

bool CPelara2DPlugin::WaitForDesktopExplorer() {
    HWND today = FindWindowW(kTodayClass, nullptr);
    if (today == nullptr) {
        Trace(L"MSG_ERROR", L"CPelara2DPlugin::WaitForShell", L"Can't find DesktopExplorerWindow");
        return false;
    }
    for (int inFront = 0;;) {
        // Any look that finds another window in front restarts the count. Six looks in a row have
        // five pauses between them, so the Today screen must be seen in front for about one
        // second.
        inFront = GetForegroundWindow() == today ? inFront + 1 : 0;
        if (inFront == 6) return true;
        if (!Pause()) {
            Trace(L"MSG_HIGH", L"CPelara2DPlugin::WaitForShell",
                  L"WaitForDesktopExplorerWindow(UnloadEvent)-");
            return false;
        }
    }
}

bool CPelara2DPlugin::LoadDesktopModule() {
    // A module that is already loaded has been initialised, because a failed attempt frees it
    // again below. On success it is deliberately left loaded, which keeps later workers from
    // repeating the call.
    if (GetModuleHandleW(L"PelaraDesktop") != nullptr) return true;
    HMODULE desktop = LoadLibraryW(L"PelaraDesktop");
    if (desktop == nullptr) {
        Trace(L"MSG_ERROR", L"CPelara2DPlugin::WaitForShell", L"LoadLibrary PelaraDesktop FAIL");
        return false;
    }
    using InitializeFn = BOOL (*)();
    auto initialize = reinterpret_cast<InitializeFn>(GetProcAddressW(desktop, L"Initialize"));
    if (initialize == nullptr || !initialize()) {
        Trace(L"MSG_ERROR", L"CPelara2DPlugin::WaitForShell", L"PelaraDesktop Initialize FAIL");
        FreeLibrary(desktop);
        return false;
    }
    return true;
}

// Runs the readiness checks in order on the worker thread; false means that the worker must end
// without launching anything.
bool CPelara2DPlugin::WaitForShell() {
    Trace(L"MSG_LOW", L"CPelara2DPlugin::WaitForShell", L"");
    if (!WaitForEvent(L"SYSTEM/ShellAPIReady", INFINITE) || !WaitForEvent(L"All_Awake", INFINITE)) {
        Trace(L"MSG_ERROR", L"CPelara2DPlugin::WaitForShell", L"WaitForEvent FAIL");
        return false;
    }
    if (!WaitForWelcomeScreen() || !WaitForStateStore()) return false;
    int phone = WaitForPhoneProgram();
    if (phone < 0) return false;
    // A result of 1 skips this check, since the Today screen has then already been seen in front.
    if (phone == 0 && !WaitForDesktopExplorer()) return false;
    if (!LoadDesktopModule()) return false;
    if (!shown) {
        if (HWND item = window.load()) ShowWindow(item, SW_SHOW);
        shown = true;
    }
    return true;
}

// True needs both the ready bit in the registry and no PIN lock. If the SIM cannot be queried,
// pinLock stays 0 and the registry bit alone decides; a missing registry value reads as not ready.
bool CPelara2DPlugin::IsSIMUnlocked(DWORD* pinLock) {
    DWORD ready = ReadDword(L"System\\State\\Phone", L"Radio Ready State", 0);
    *pinLock = 0;
    HSIM sim = nullptr;
    if (SUCCEEDED(SimInitialize(0, nullptr, 0, &sim)) && sim != nullptr) {
        BOOL enabled = FALSE;
        if (SUCCEEDED(SimGetLockingStatus(sim, SIM_LOCKFACILITY_SIM, const_cast<LPWSTR>(L""), &enabled)))
            *pinLock = enabled ? 1 : 0;
        SimDeinitialize(sim);
    }
    return (ready & 0x100) != 0 && *pinLock == 0;
}

// The whole life of one worker: wait, launch or attach, watch, report. An unload request ends it
// without a message, because the window's thread is then waiting for it to finish.
void CPelara2DPlugin::Worker(BOOL userStarted) {
    Trace(L"MSG_LOW", L"CPelara2DPlugin::WorkerThread", L"");
    if (!WaitForShell()) return;
    if (shellProcess) {
        CloseHandle(shellProcess);
        shellProcess = nullptr;
    }
    // Limits automatic restarts: without it, a shell that keeps ending would be started again each
    // time. A user's tap bypasses the check.
    if (!userStarted && !IsLaunchTimeValid(lastLaunch, LocalTimeNow())) {
        SetState(kStartSkipped);
        return;
    }
    stateStoreWait = 0;
    HWND shell = FindWindowW(kShellClass, nullptr);
    // A shell that is already up is adopted instead of started twice; lastLaunch then keeps its
    // old value.
    if (shell) {
        shellProcess = OpenWindowProcess(shell);
    } else {
        SetState(kLaunching);
        // Recorded before the process is created, so a failed attempt also counts in the next
        // launch time check.
        lastLaunch = LocalTimeNow();
        PROCESS_INFORMATION started{};
        if (CreateProcessW(kShellPath, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                           &started)) {
            // Allows about 5 s (50 polls of 100 ms) for the window to appear and stops early if
            // the process ends. Sleep does not consume the unload event, so a request made
            // meanwhile is still pending for the wait below.
            for (int poll = 0; poll < 50; ++poll) {
                shell = FindWindowW(kShellClass, nullptr);
                if (shell || WaitForSingleObject(started.hProcess, 0) == WAIT_OBJECT_0) break;
                Sleep(100);
            }
            // Kept even when no window was found: the state then says the start failed, but the
            // process is still watched until it ends.
            shellProcess = started.hProcess;
            CloseHandle(started.hThread);
        } else {
            Trace(L"MSG_ERROR", L"CPelara2DPlugin::WorkerThread", L"CreateProcess FAIL");
        }
    }
    shellWindow = shell;
    SetState(shell ? kRunning : kStartFailed);
    if (shellProcess) {
        // The unload event comes first, so it wins if the shell ends at the same moment and no
        // restart is triggered.
        HANDLE both[2] = {unloadEvent, shellProcess};
        DWORD woke = WaitForMultipleObjects(2, both, FALSE, INFINITE);
        CloseHandle(shellProcess);
        shellProcess = nullptr;
        if (woke == WAIT_OBJECT_0) return;
    }
    shellWindow = nullptr;
    // Also reached when there is no process to watch, as after a failed CreateProcess; the window
    // then goes through the same restart path.
    if (HWND item = window.load()) PostMessageW(item, kShellProcessEnded, 0, 0);
}

void CPelara2DPlugin::Resize2DPelara() {
    HWND front = GetForegroundWindow();
    if (front == nullptr) {
        Trace(L"MSG_ERROR", L"CPelara2DPlugin::Resize2DPelara", L"GetForegroundWindow FAIL");
        return;
    }
    wchar_t name[261] = L"";
    GetClassNameW(front, name, 261);
    if (wcscmp(name, kShellClass) != 0) return;
    DWORD now = GetTickCount();
    // Unsigned subtraction stays correct when the tick count wraps: from 0xFFFFF000 to 0x00001000
    // is 8192 ms, still inside the 10 s limit. The limit keeps repeated paints from resizing the
    // shell each time.
    if (now - lastResize <= 10000) return;
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // Without a usable work area this assumes a 240 by 320 screen with a 26 pixel bar on top,
    // which leaves 240 by 294 for the shell.
    if (IsRectEmpty(&work)) work = RECT{0, 26, 240, 320};
    // Shrinks the window to nothing as well as hiding it, so the second call is a real change of
    // size for the shell.
    SetWindowPos(front, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW);
    Sleep(500);
    SetWindowPos(front, nullptr, work.left, work.top, work.right - work.left, work.bottom - work.top,
                 SWP_SHOWWINDOW);
    lastResize = GetTickCount();
}

void CPelara2DPlugin::OnPaint(HWND item, HDC dc) {
    if (item == nullptr || dc == nullptr) return;
    RECT client{};
    GetClientRect(item, &client);
    HWND parent = GetParent(item);
    TODAYDRAWWATERMARKINFO watermark{dc, client, item};
    // The parent is asked to draw its background behind the item; a result of 0 means it did not,
    // and a plain fill takes its place.
    if (SendMessageW(parent, kDrawWatermark, 0, reinterpret_cast<LPARAM>(&watermark)) == 0) {
        FillRect(dc, &client, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    }
    COLORREF highlightText = COLORREF(SendMessageW(parent, kGetColor, kColorHighlightText, 0));
    COLORREF text = COLORREF(SendMessageW(parent, kGetColor, kColorText, 0));
    RECT area = client;
    area.left += 10;
    area.right -= 10;
    // Once the shell has been up long enough, a paint of the item triggers a resize instead of
    // drawing text. Resize2DPelara acts only if the shell is the foreground window.
    if (state == kRunning && IsLaunchTimeMoreThan(lastLaunch, LocalTimeNow(), 2)) {
        Trace(L"MSG_HIGH", L"CPelara2DPlugin::OnPaint",
              L"Screen is DesktopExplorer, and 2D Pelara is running");
        Resize2DPelara();
        return;
    }
    const wchar_t* shownText = texts ? TextForState(*texts, state) : nullptr;
    if (shownText == nullptr) return;
    int oldMode = SetBkMode(dc, TRANSPARENT);
    area.top += workTop;
    // Bit 0 of the window's user data is the selection mark, set and cleared by the two selection
    // messages in PluginWndProc.
    bool selected = (GetWindowLongW(item, GWL_USERDATA) & 1) != 0;
    COLORREF oldColor = SetTextColor(dc, selected ? highlightText : text);
    DrawTextW(dc, shownText, -1, &area, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
}

LRESULT CALLBACK PluginWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            SetWindowLongW(window, GWL_USERDATA, 0);
            g_plugin.window = window;
            return 0;
        case WM_DESTROY:
            g_plugin.Uninitialize();
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            g_plugin.OnPaint(window, dc);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_ERASEBKGND:
            // Reports the background as erased, because OnPaint draws all of it; this avoids
            // flicker.
            return 1;
        case WM_WININICHANGE:
            if (HWND parent = GetParent(window)) SaveTodayColors(parent, &g_plugin.colors);
            return 0;
        case WM_SIZE:
            return 0;
        case WM_LBUTTONDOWN:
            PostMessageW(GetParent(window), kTookSelection, reinterpret_cast<WPARAM>(window), 0);
            g_plugin.RunApp(TRUE);
            return 0;
        case kShellProcessEnded:
            g_plugin.OnAppTerminated();
            return 0;
        case kGetState:
            return g_plugin.state;
        case kQueryRefreshCache: {
            auto* item = reinterpret_cast<TODAYLISTITEM*>(wParam);
            // TRUE tells the Today screen that the height changed. Once cyp matches, the answer is
            // FALSE, so the query does not cause a new layout each time.
            if (item == nullptr || item->cyp == g_plugin.itemHeight) return FALSE;
            item->cyp = g_plugin.itemHeight;
            InvalidateRect(window, nullptr, TRUE);
            UpdateWindow(window);
            return TRUE;
        }
        case kReceivedSelection:
            if (wParam != VK_UP && wParam != VK_DOWN) return FALSE;
            SetWindowLongW(window, GWL_USERDATA, GetWindowLongW(window, GWL_USERDATA) | 1);
            return TRUE;
        case kLostSelection:
            SetWindowLongW(window, GWL_USERDATA, GetWindowLongW(window, GWL_USERDATA) & ~LONG_PTR(1));
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}
}  // namespace

}  // namespace today

using today::g_plugin;

// Ordinal 240: the Today screen asks for the item's window.
extern "C" HWND InitializeCustomItem(TODAYLISTITEM* item, HWND parent) {
    today::Trace(L"MSG_LOW", L"InitializeCustomItem", L"");
    if (item == nullptr || parent == nullptr || !item->fEnabled) return nullptr;
    // A repeated request gets the existing window and its height, and leaves the running worker
    // alone.
    if (g_plugin.initialised) {
        item->cyp = g_plugin.itemHeight;
        return g_plugin.window;
    }
    if (today::DisableTodayPlugins()) g_plugin.othersDisabled = true;
    HWND window = g_plugin.Initialize(parent);
    if (window == nullptr) {
        today::Trace(L"MSG_ERROR", L"InitializeCustomItem", L"Initialize FAIL");
        return nullptr;
    }
    item->cyp = g_plugin.itemHeight;
    g_plugin.RunPelara(FALSE);
    return window;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        today::Trace(L"MSG_LOW", L"DllMain", L"");
        g_plugin.instance = instance;
        WNDCLASSW wc{};
        wc.lpfnWndProc = today::PluginWndProc;
        wc.hInstance = instance;
        wc.lpszClassName = today::kItemClass;
        // The class must exist before InitializeCustomItem can create the window, so a failed
        // registration refuses the load.
        if (RegisterClassW(&wc) == 0) {
            today::Trace(L"MSG_ERROR", L"DllMain", L"DllAttach FAIL");
            return FALSE;
        }
    } else if (reason == DLL_PROCESS_DETACH) {
        // A missing value reads as 1, so the shell is asked to close only if the item is
        // explicitly disabled. Passing false posts the request without waiting, which would be
        // wrong while the library is being detached.
        if (today::ReadDword(today::kOwnItemKey, L"Enabled", 1) == 0) today::ClosePelara2D(false);
        UnregisterClassW(today::kItemClass, instance);
    }
    return TRUE;
}
