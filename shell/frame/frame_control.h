// FrameControl: the shell's frame, one object for the process. It reads the layout file, makes the
// menu bar, the tab strip and one widget per tab, initialises tab 0 on the user-interface thread
// and the others on the tab loader, keeps the wallpaper and three registry watches, and receives
// every message the main window does not handle itself.
#pragma once

#include <windows.h>

#include <atomic>

#include "close_guard.h"
#include "base/layout_records.h"
#include "base/reg_notify.h"

class CQorHomeSettings;
class ImageFactory;
class TabControl;
class TabIcon;
class TabWidget;
class Widget;

class FrameControl {
public:
    // Made on first use; null only when memory is exhausted.
    static FrameControl* Instance();
    // The guard pair of the shell's WM_CLOSE, from its settings.
    static void GetCloseGuard(WPARAM* wParam, LPARAM* lParam);
    // Deletes the frame, then asks the dialog host and the profile program to close.
    static void Deinitialize();
    // The frame without making one; null before Instance and after Deinitialize.
    static FrameControl* Current();

    HRESULT Initialize(HWND window, HINSTANCE instance);

    // Geometry and drawing, for the tabs.
    HWND GetWindow() const { return window_; }
    HINSTANCE GetInstance() const { return instance_; }
    int GetTabCount() const;
    TabControl* GetTabControl(int index) const;
    TabWidget* GetTabWidget() const { return tabStrip_; }
    bool IsHomeCurrent() const;
    void GetWidgetRect(CPosRect* rect) const;
    void GetTitleRect(CPosRect* rect) const;
    void GetTabBarRect(CPosRect* rect) const;
    void GetFrameRect(CPosRect* rect) const;
    int GetOrientationIndex() const { return orientation_; }
    int GetFrameWidth() const { return frameWidth_; }
    void Render(HDC dc, const RECT* paint);
    void InvalidateArea(const CPosRect* area);
    void Invalidate(const RECT* rect);
    void InvalidateFrame();
    void InvalidateWidget();
    bool IsTabBarIdle() const;
    int GetNormalPriority() const { return normalPriority_; }
    void ShowMenuBar(int show);
    HWND GetMenuBar() const { return menuBar_; }
    HWND GetDialogOwner() const { return nullptr; }
    void GoHome();
    bool IsInitialized() const { return initialized_; }

    // Wallpaper.
    bool LoadWallpaper();
    bool GetDefaultWallpaper(wchar_t* buffer, int size) const;
    bool FindTodayWallpaper(wchar_t* buffer, int size) const;
    void SetWallpaper(HBITMAP picture);
    bool IsDefaultWallpaper() const { return defaultWallpaper_ != 0; }
    void DrawWallpaper(HDC dc, const RECT* destination, int sourceX, int sourceY);
    HBITMAP GetWallpaper() const { return wallpaper_; }

    // Message entry points of the window procedure.
    void OnSize(int screenWidth);
    void OnActivate(int state);
    void OnSettingChange();
    bool OnLButtonDown(int x, int y);
    void OnLButtonUp(int x, int y);
    void OnMouseMove(int x, int y);
    void OnKeyDown(WPARAM virtualKey, LPARAM keyData);
    void OnKeyUp(WPARAM virtualKey, LPARAM keyData);
    void OnCommand(int id);
    LRESULT OnVScroll(WPARAM wParam, LPARAM lParam);
    LRESULT DefaultHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool* handled);

    // Tab assembly.
    static HRESULT AddTabs(CQorHomeSettings* settings, TabWidget* tabStrip);
    // The widget for a tab name (null and 0 when no row matches) and its title from the registry.
    static int CreateWidget(const wchar_t* name, Widget** widget, CStr* title);
    static TabIcon* CreateTabIcon(const TAB_INFO* tab);
    static bool LoadImageNameList(CQorHomeSettings* settings, ImageFactory* factory);

    // Test seam: rows tried when the factory's own table gives no widget for a name (a tab name
    // that begins with word gets maker() and typeId). A null word or maker clears them.
    typedef Widget* (*WidgetMaker)();
    static void SetExtraWidgetRow(const wchar_t* word, WidgetMaker maker, int typeId);

private:
    FrameControl();
    ~FrameControl();

    static DWORD WINAPI TabLoaderThread(LPVOID frame);
    void StartRegistryWatches();
    static void OnDeviceLockCallBack(void* context, DWORD parameter);
    static void OnRestartChanged(void* context, DWORD parameter);
    static void OnMoveToWidgetChanged(void* context, DWORD parameter);
    void RestoreNormalPriority();

    HINSTANCE instance_ = nullptr;
    HWND window_ = nullptr;
    HWND menuBar_ = nullptr;
    HANDLE loaderThread_ = nullptr;
    HBITMAP wallpaper_ = nullptr;
    CPosRect frameRects_[2];
    TabWidget* tabStrip_ = nullptr;
    CQorHomeSettings* settings_ = nullptr;  // deleted by the loader when it has gone through the tabs
    bool initialized_ = false;
    int defaultWallpaper_ = 0;
    int frameWidth_ = 0;
    int normalPriority_ = 0;
    int softKeyDelay_ = 1000;
    wchar_t wallpaperPath_[MAX_PATH] = {};
    CRegNotify lockWatch_;
    CRegNotify restartWatch_;
    CRegNotify moveWatch_;
    int orientation_ = 0;
    // Set by the tear-down: the loader stops before its next tab.
    std::atomic<bool> stopLoader_{false};
};
