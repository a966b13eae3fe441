/*
 * Builds the shell's frame and then passes window messages on to the tab strip. Initialize makes
 * the settings, menu bar, strip and first tab on the calling thread, then starts a loader thread
 * that goes through the tabs and deletes the settings when done. Until initialized_ is set, the
 * message entry points return without acting. Registry callbacks turn changed values into window
 * messages, and the destructor stops the loader before it frees what the two threads share.
 */
#include "frame/frame_control.h"

#include <new>

#include "base/font_factory.h"
#include "base/image_factory.h"
#include "base/reg_helper.h"
#include "base/shell_module.h"
#include "base/trace.h"
#include "frame/dlg_exe.h"
#include "frame/messages.h"
#include "frame/qor_home_settings.h"
#include "frame/shell_platform.h"
#include "frame/tab_control.h"
#include "frame/tab_widget.h"

namespace {

constexpr wchar_t kShellKey[] = L"\\SOFTWARE\\Qor\\Pelara2D";
constexpr int kRaisedPriority = 100;
constexpr DWORD kLoaderShutdownWaitMs = 10000;

FrameControl* g_frame = nullptr;

bool IsLandscapeScreen() {
    return GetSystemMetrics(SM_CXSCREEN) > GetSystemMetrics(SM_CYSCREEN);
}

// Does nothing when the key cannot be opened, so callers get no sign that the value was not
// stored.
void WriteShellDWORD(const wchar_t* name, DWORD value) {
    CRegHelper reg;
    if (reg.Open(HKEY_LOCAL_MACHINE, kShellKey)) reg.SetDWORD(name, value);
}

DWORD ReadShellDWORD(const wchar_t* name, DWORD fallback) {
    DWORD value = fallback;
    CRegHelper reg;
    if (reg.Open(HKEY_LOCAL_MACHINE, kShellKey)) reg.QueryDWORD(name, &value);
    return value;
}

void PokeTaskBar() {
    if (HWND taskBar = FindWindowW(L"HHTaskBar", nullptr)) PostMessageW(taskBar, WM_TASKBAR_REFRESH, 0, 0);
}

}  // namespace

FrameControl::FrameControl() = default;

FrameControl* FrameControl::Instance() {
    if (g_frame == nullptr) {
        DebugTrace(L"QorHome FrameControl::Instance() new itself");
        g_frame = new (std::nothrow) FrameControl();
    }
    return g_frame;
}

void FrameControl::GetCloseGuard(WPARAM* wParam, LPARAM* lParam) {
    ReadCloseGuard(wParam, lParam);
}

FrameControl* FrameControl::Current() {
    return g_frame;
}

void FrameControl::Deinitialize() {
    DebugTrace(L"QorHome FrameControl::Deinitialize() delete itself");
    // g_frame is cleared only after the delete returns, so Current() still gives the frame while
    // its destructor runs.
    delete g_frame;
    g_frame = nullptr;
    DebugTrace(L"QorHome FrameControl::Deinitialize() delete itself End");
    CDlgExe::Instance()->CloseProgramWindows();
}

// A step that fails returns E_FAIL with initialized_ still false. What was made up to then stays
// in the members, where the destructor finds and frees it. A call after a successful one answers
// S_OK without doing the work again.
HRESULT FrameControl::Initialize(HWND window, HINSTANCE instance) {
    if (window == nullptr || instance == nullptr) return E_INVALIDARG;
    if (initialized_) return S_OK;

    orientation_ = IsLandscapeScreen() ? 1 : 0;
    window_ = window;
    instance_ = instance;
    frameWidth_ = GetSystemMetrics(SM_CXSCREEN);
    SetShellFrameWindow(window);
    // This is the calling thread's priority, the one RestoreNormalPriority goes back to after a
    // drag, so Initialize belongs on the thread that handles the window's messages.
    normalPriority_ = CeGetThreadPriority(GetCurrentThread());

    settings_ = new (std::nothrow) CQorHomeSettings();
    if (settings_ == nullptr) {
        DebugTrace(L"CQorHomeSettings() FAIL!");
        return E_FAIL;
    }
    if (!settings_->Load()) {
        DebugTrace(L"CQorHomeSettings Initialize FAIL!");
        return E_FAIL;
    }
    menuBar_ = CreateFrameMenuBar(window, instance);
    if (menuBar_ == nullptr) {
        DebugTrace(L"SHCreateMenuBar FAIL!");
        return E_FAIL;
    }
    // Both orientations are read now because the loader later deletes the settings; OnSize then
    // only has to switch the index.
    settings_->GetFrameRect(0, &frameRects_[0]);
    settings_->GetFrameRect(1, &frameRects_[1]);

    ImageFactory* factory = ImageFactory::Instance();
    if (factory == nullptr) {
        DebugTrace(L"ImageFactory::Instance() FAIL");
        return E_FAIL;
    }
    if (!LoadImageNameList(settings_, factory)) {
        DebugTrace(L"LoadImageNameList FAIL");
        return E_FAIL;
    }
    tabStrip_ = new (std::nothrow) TabWidget();
    if (tabStrip_ == nullptr) {
        DebugTrace(L"new TabWidget() FAIL");
        return E_FAIL;
    }
    if (FAILED(AddTabs(settings_, tabStrip_))) {
        DebugTrace(L"Add Tabs FAIL");
        return E_FAIL;
    }
    if (!settings_->ApplyProperties(-1, tabStrip_)) return E_FAIL;
    // The screen width set above was a first value; from here the width comes from the layout's
    // rectangle for the current orientation.
    frameWidth_ = frameRects_[orientation_].width;
    if (FAILED(tabStrip_->Initialize(frameWidth_))) return E_FAIL;
    if (!tabStrip_->CreateStripBitmaps()) return E_FAIL;
    if (!tabStrip_->InitializeTab(frameWidth_, 0, settings_)) return E_FAIL;

    DWORD delay = ReadShellDWORD(L"DelaySKTime", 0);
    // A missing value and a stored 0 both give 1000 ms, while a stored 250 gives 250 ms.
    softKeyDelay_ = delay == 0 ? 1000 : int(delay);

    // Must be set before GoHome, which returns at once while the flag is false.
    initialized_ = true;
    LoadWallpaper();
    StartRegistryWatches();
    GoHome();
    CDlgExe::Instance()->StartProfileHelper();

    // Started last, when the strip and settings are complete. From here the settings belong to the
    // loader, so this thread must not use them again until the destructor has joined it. If no
    // thread could be made, the destructor deletes them.
    loaderThread_ = CreateThread(nullptr, 0, TabLoaderThread, this, 0, nullptr);
    if (loaderThread_ == nullptr) DebugTrace(L"CreateThread FAIL");
    return S_OK;
}

// A stop request makes the loop return early with settings_ still set, and the destructor deletes
// it. A full pass deletes it here and sets it to null, so the destructor's delete then has no
// effect.
DWORD WINAPI FrameControl::TabLoaderThread(LPVOID argument) {
    auto* frame = static_cast<FrameControl*>(argument);
    TabWidget* strip = frame->tabStrip_;
    if (strip != nullptr && frame->settings_ != nullptr) {
        for (int i = 0; i < strip->GetAllTabCount(); ++i) {
            // The tear-down asks the loader to stop between tabs; it then joins it.
            if (frame->stopLoader_.load(std::memory_order_acquire)) return 1;
            if (!strip->InitializeTab(frame->frameWidth_, i, frame->settings_)) {
                DebugTrace(L"QorHome Tab Initialize FAIL, %d", i);
            } else {
                // Ready was published before this look at "current", and Activate publishes
                // current before it looks at ready: one of the two sides activates the tab.
                TabControl* tab = strip->GetTab(i);
                if (tab != nullptr && tab->IsCurrent() && tab->GetWidget() != nullptr &&
                    !tab->GetWidget()->IsActive()) {
                    // Posted rather than called, so that the widget is activated on the window's
                    // own thread and not on the loader.
                    PostMessageW(frame->window_, WM_ACTIVATE_CURRENT_WIDGET, 0, 0);
                }
            }
            // Every second tab asks for a refresh: with five tabs the posts come after indexes 0,
            // 2 and 4.
            if (i % 2 == 0 && frame->window_ != nullptr)
                PostMessageW(frame->window_, WM_REFRESH_TASKBAR, 0, 0);
        }
        // Says that the loader has gone through the tabs, including those whose InitializeTab
        // failed. A loader told to stop returns before it gets here.
        WriteShellDWORD(L"Exist", 1);
    }
    delete frame->settings_;
    frame->settings_ = nullptr;
    return 1;
}

FrameControl::~FrameControl() {
    // The loader stops before its next tab; it is joined below, before anything it reaches goes.
    stopLoader_.store(true, std::memory_order_release);
    DebugTrace(L"QorHome FrameControl::~FrameControl()");
    if (window_ != nullptr) KillTimer(window_, IDT_SOFTKEY_DELAY);
    if (loaderThread_ != nullptr) {
        // A loader still inside a tab's Initialize after the wait is abandoned: the settings and the
        // strip it reaches are then left to the process's end instead of freed under it.
        if (WaitForSingleObject(loaderThread_, kLoaderShutdownWaitMs) != WAIT_OBJECT_0) {
            DebugTrace(L"QorHome tab loader still running, abandoned");
            settings_ = nullptr;
            tabStrip_ = nullptr;
        }
        CloseHandle(loaderThread_);
        loaderThread_ = nullptr;
    }
    // Written after the wait, so that a loader which finished in that time cannot set the value
    // back to 1.
    WriteShellDWORD(L"Exist", 0);
    // Still set when the loader stopped early or was never started; null after a full pass.
    delete settings_;
    settings_ = nullptr;
    if (menuBar_ != nullptr && IsWindow(menuBar_)) DestroyWindow(menuBar_);
    menuBar_ = nullptr;
    if (wallpaper_ != nullptr) DeleteObject(wallpaper_);
    wallpaper_ = nullptr;
    delete tabStrip_;
    tabStrip_ = nullptr;
    initialized_ = false;
    DebugTrace(L"QorHome FrameControl::~FrameControl() End");
    moveWatch_.Stop();
    restartWatch_.Stop();
    lockWatch_.Stop();
    // Withdraws the window that Initialize published, but only if no other window has taken its
    // place.
    if (GetShellFrameWindow() == window_) SetShellFrameWindow(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Geometry and drawing

int FrameControl::GetTabCount() const {
    return tabStrip_ != nullptr ? tabStrip_->GetTabCount() : 0;
}

TabControl* FrameControl::GetTabControl(int index) const {
    return tabStrip_ != nullptr ? tabStrip_->GetVisibleTab(index) : nullptr;
}

bool FrameControl::IsHomeCurrent() const {
    TabControl* current = TabControl::GetCurrent();
    return current != nullptr && current->GetTypeId() == kWidgetHome;
}

// The rectangle is reset first, so a caller gets a default one, not its old contents, when there
// is no strip. GetTitleRect and GetTabBarRect do the same.
void FrameControl::GetWidgetRect(CPosRect* rect) const {
    if (rect == nullptr) return;
    *rect = CPosRect();
    if (tabStrip_ != nullptr) tabStrip_->GetWidgetRect(rect);
}

void FrameControl::GetTitleRect(CPosRect* rect) const {
    if (rect == nullptr) return;
    *rect = CPosRect();
    if (tabStrip_ != nullptr) tabStrip_->GetTitleRect(rect);
}

void FrameControl::GetTabBarRect(CPosRect* rect) const {
    if (rect == nullptr) return;
    *rect = CPosRect();
    if (tabStrip_ != nullptr) tabStrip_->GetTabBarRect(rect);
}

void FrameControl::GetFrameRect(CPosRect* rect) const {
    if (rect != nullptr) *rect = frameRects_[orientation_];
}

void FrameControl::Render(HDC dc, const RECT* paint) {
    if (initialized_ && tabStrip_ != nullptr) tabStrip_->RenderStrip(dc, paint);
}

void FrameControl::InvalidateArea(const CPosRect* area) {
    if (window_ == nullptr) return;
    // A null area means the whole window. FALSE in these calls leaves out the background erase
    // before the repaint.
    if (area == nullptr) {
        InvalidateRect(window_, nullptr, FALSE);
        return;
    }
    RECT rect;
    area->ToRECT(&rect);
    InvalidateRect(window_, &rect, FALSE);
}

void FrameControl::Invalidate(const RECT* rect) {
    if (window_ != nullptr) InvalidateRect(window_, rect, FALSE);
}

void FrameControl::InvalidateFrame() {
    InvalidateArea(&frameRects_[orientation_]);
}

void FrameControl::InvalidateWidget() {
    if (!initialized_) return;
    CPosRect area;
    GetWidgetRect(&area);
    InvalidateArea(&area);
}

bool FrameControl::IsTabBarIdle() const {
    return tabStrip_ == nullptr || tabStrip_->IsIdle();
}

void FrameControl::ShowMenuBar(int show) {
    if (menuBar_ != nullptr) ShowWindow(menuBar_, show);
}

void FrameControl::GoHome() {
    if (!initialized_ || tabStrip_ == nullptr) return;
    tabStrip_->GoHome();
    InvalidateFrame();
}

// Acts on the calling thread, so it has to run on the thread whose priority Initialize saved.
void FrameControl::RestoreNormalPriority() {
    HANDLE thread = GetCurrentThread();
    if (CeGetThreadPriority(thread) != normalPriority_) CeSetThreadPriority(thread, normalPriority_);
}

// ---------------------------------------------------------------------------------------------
// Message entry points

void FrameControl::OnSize(int screenWidth) {
    if (!initialized_ || tabStrip_ == nullptr) return;
    int index = IsLandscapeScreen() ? 1 : 0;
    // Only a change of orientation matters here. A 320 x 240 screen gives index 1 and 240 x 320
    // gives 0, as does a square one; a size message that keeps the index is ignored.
    if (index == orientation_) return;
    orientation_ = index;
    frameWidth_ = frameRects_[orientation_].width;
    tabStrip_->Resize(screenWidth);
}

void FrameControl::OnActivate(int state) {
    if (!initialized_ || tabStrip_ == nullptr) return;
    // A drag can lose activation before its button-up arrives, so the raised priority is dropped
    // here too.
    if (state == WA_INACTIVE) RestoreNormalPriority();
    if (state == WA_ACTIVE) {
        // Restarting the timer counts the full delay from the latest activation.
        KillTimer(window_, IDT_SOFTKEY_DELAY);
        SetTimer(window_, IDT_SOFTKEY_DELAY, UINT(softKeyDelay_), nullptr);
    }
    tabStrip_->OnActivateApp(state);
}

void FrameControl::OnSettingChange() {
    if (!initialized_) return;
    // The strip's background and the frame are redrawn only when LoadWallpaper answers true.
    if (LoadWallpaper()) {
        if (tabStrip_ != nullptr) tabStrip_->RefreshBackground();
        InvalidateFrame();
    }
}

bool FrameControl::OnLButtonDown(int x, int y) {
    if (!initialized_ || tabStrip_ == nullptr) return false;
    // Capture brings moves and the button-up here even when the pointer leaves the window.
    // OnMouseMove and OnLButtonUp also take it as the sign that the press began here.
    if (GetCapture() != window_) SetCapture(window_);
    bool handled = tabStrip_->OnLButtonDown(x, y);
    // On Windows CE a lower number is a higher priority, so 100 puts the thread above ordinary
    // ones, which run at 251. It is raised only if the press left the strip busy, and goes back in
    // OnLButtonUp or on deactivation.
    if (!tabStrip_->IsIdle()) CeSetThreadPriority(GetCurrentThread(), kRaisedPriority);
    return handled;
}

void FrameControl::OnLButtonUp(int x, int y) {
    if (!initialized_ || tabStrip_ == nullptr) return;
    // Comes before the capture test, so the priority drops even if another window has taken the
    // capture meanwhile.
    RestoreNormalPriority();
    if (GetCapture() == window_) {
        ReleaseCapture();
        tabStrip_->OnLButtonUp(x, y);
    }
}

void FrameControl::OnMouseMove(int x, int y) {
    if (!initialized_ || tabStrip_ == nullptr) return;
    if (GetCapture() == window_) tabStrip_->OnMouseMove(x, y);
}

void FrameControl::OnKeyDown(WPARAM virtualKey, LPARAM keyData) {
    if (initialized_ && tabStrip_ != nullptr) tabStrip_->OnKeyDown(int(virtualKey), keyData);
}

void FrameControl::OnKeyUp(WPARAM virtualKey, LPARAM keyData) {
    if (initialized_ && tabStrip_ != nullptr) tabStrip_->OnKeyUp(int(virtualKey), keyData);
}

void FrameControl::OnCommand(int id) {
    if (!initialized_ || tabStrip_ == nullptr) return;
    if (GetForegroundWindow() != window_) SetForegroundWindow(window_);
    tabStrip_->OnCommand(id);
}

LRESULT FrameControl::OnVScroll(WPARAM wParam, LPARAM lParam) {
    if (!initialized_ || tabStrip_ == nullptr) return 0;
    return tabStrip_->ApplyScrollPosition(int(wParam), int(lParam));
}

// Deals with the soft key timer and the task bar refresh itself and passes other messages to the
// strip with the caller's handled flag.
LRESULT FrameControl::DefaultHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
    if (!initialized_ || tabStrip_ == nullptr) return 0;
    if (message == WM_TIMER && wParam == IDT_SOFTKEY_DELAY) {
        // A window timer repeats until it is killed, so this makes the delay fire once per
        // activation.
        KillTimer(window_, IDT_SOFTKEY_DELAY);
        if (handled != nullptr) *handled = true;
        if (GetForegroundWindow() == window_) {
            // The timer message is already marked as handled, so the strip's own answer goes into
            // a local that is not read.
            bool ignored = false;
            tabStrip_->OnWndProc(window, WM_SOFTKEY_DELAY_DONE, wParam, lParam, &ignored);
        }
        return 0;
    }
    if (message == WM_REFRESH_TASKBAR) {
        // In the background the request is dropped: the task bar is left alone and handled stays
        // as the caller set it.
        if (GetForegroundWindow() == window_) {
            PokeTaskBar();
            if (handled != nullptr) *handled = true;
        }
        return 0;
    }
    return tabStrip_->OnWndProc(window, message, wParam, lParam, handled);
}

// ---------------------------------------------------------------------------------------------
// Registry watches

void FrameControl::StartRegistryWatches() {
    if (SUCCEEDED(lockWatch_.Initialize(HKEY_LOCAL_MACHINE, L"\\System\\State", L"Lock", OnDeviceLockCallBack,
                                        this, 0))) {
        lockWatch_.Start();
    }
    // A 1 left from an earlier restart is cleared before the watch starts, or a later notification
    // could close the new shell. MoveToWidget is cleared below for the same reason.
    WriteShellDWORD(L"Restart", 0);
    if (SUCCEEDED(
            restartWatch_.Initialize(HKEY_LOCAL_MACHINE, kShellKey, L"Restart", OnRestartChanged, this, 0))) {
        restartWatch_.Start();
    }
    WriteShellDWORD(L"MoveToWidget", 0);
    if (SUCCEEDED(moveWatch_.Initialize(HKEY_LOCAL_MACHINE, kShellKey, L"MoveToWidget", OnMoveToWidgetChanged,
                                        this, 0))) {
        moveWatch_.Start();
    }
}

void FrameControl::OnDeviceLockCallBack(void* context, DWORD) {
    auto* frame = static_cast<FrameControl*>(context);
    // Starts as locked, so only a value that was really read as 0 sends the message.
    DWORD lock = 1;
    CRegHelper reg;
    if (!reg.Open(HKEY_LOCAL_MACHINE, L"\\System\\State") || !reg.QueryDWORD(L"Lock", &lock)) return;
    if (lock != 0 || frame->window_ == nullptr) return;
    DebugTrace(L"Pelara2D OnDeviceLockCallBack() PostMessage: WM_WEATHER_ANIMATION");
    // SendMessageW returns only after the window has handled the message, unlike the posts in the
    // other two callbacks.
    SendMessageW(frame->window_, WM_WEATHER_ANIMATION, 0, 0);
}

void FrameControl::OnRestartChanged(void* context, DWORD) {
    auto* frame = static_cast<FrameControl*>(context);
    // The watch reports any change, including a write of 0, so only the value 1 leads to a close.
    if (ReadShellDWORD(L"Restart", 0) != 1) return;
    DebugTrace(L"QorHome Restart");
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    GetCloseGuard(&wParam, &lParam);
    if (frame->window_ != nullptr) PostMessageW(frame->window_, WM_CLOSE, wParam, lParam);
}

void FrameControl::OnMoveToWidgetChanged(void* context, DWORD) {
    auto* frame = static_cast<FrameControl*>(context);
    DWORD target = ReadShellDWORD(L"MoveToWidget", 0);
    if (target == 0) return;
    DebugTrace(L"QorHome MoveToWidget %d", int(target));
    if (frame->window_ != nullptr) PostMessageW(frame->window_, WM_GOTO_WIDGET, target, 0);
    // Going back to 0 lets the same target be asked for again as a change: 3, 0, 3. If this write
    // triggers the callback once more, that run reads 0 and returns above.
    WriteShellDWORD(L"MoveToWidget", 0);
}
