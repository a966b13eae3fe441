// CScrollMgr: the tab strip's scroll worker. After a vertical flick on a widget that scrolls, a
// thread of its own steps the glide (GestureEvent::GetNextFlickPos from the widget's scroll
// record) and hands every position to the user-interface thread as a synchronous WM_VSCROLL to
// the frame window, wParam the position and lParam the tab's type id. It also keeps what the
// strip's pen handlers need to stop a glide by touch: the pen-down point and time, the latest
// point and the per-stroke counters.
#pragma once

#include <windows.h>

class Widget;

class CScrollMgr {
public:
    // A pen held this long this close to where it went down stops a glide.
    static constexpr DWORD kHoldMs = 100;
    static constexpr int kHoldDistance = 10;  // pixels at 96 dpi

    CScrollMgr();
    ~CScrollMgr();
    CScrollMgr(const CScrollMgr&) = delete;
    CScrollMgr& operator=(const CScrollMgr&) = delete;

    // Creates the events and the worker; false for a null window, when already initialized or
    // when something cannot be made (what was made is closed again).
    bool Initialize(HWND window);
    // Stops a running glide and joins the worker. While it waits, messages sent to the calling
    // thread are handled, so a worker inside its WM_VSCROLL to this thread gets its answer (0,
    // since a stop was requested) instead of waiting for a thread that waits for it.
    void Deinitialize();
    bool IsInitialized() const { return initialized_; }

    // Starts a glide of `kind` for the widget of that type id; true at once when one runs. The
    // calling thread is raised to the above-normal level until the glide ends.
    bool Start(int typeId, Widget* widget, int kind);
    // Asks a running glide to stop and restores the calling thread's priority saved by Start.
    bool Stop();
    bool IsRunning();
    bool IsStopRequested();
    // A second flick during a glide: the running glide takes the new kind.
    void SetKind(int kind);

    void OnPenDown(int x, int y, DWORD tick);
    void OnPenMove(int x, int y);
    bool IsHeld(int x, int y, DWORD tick) const;
    // Stop, marked as stopped by touch, and the tracker's flick forgotten.
    void StopByTouch();
    // The per-stroke counters, cleared at each pen-down and pen-up.
    void ClearStroke();
    int CountMove() { return ++moves_; }
    bool IsPenDown() const { return penDown_; }
    bool IsStoppedByTouch() const { return stoppedByTouch_; }
    POINT GetLatestPoint() const { return latest_; }

private:
    static DWORD WINAPI WorkerThread(void* self);
    void RunGlide();
    void RestorePriority();
    void CloseAll();

    HWND window_ = nullptr;
    HANDLE startEvent_ = nullptr;
    HANDLE stopEvent_ = nullptr;
    HANDLE worker_ = nullptr;
    HANDLE uiThread_ = nullptr;  // a real handle to the thread that started the glide
    DWORD uiThreadId_ = 0;
    int savedPriority_ = 0;
    bool prioritySaved_ = false;
    bool running_ = false;
    bool stopRequested_ = false;
    bool initialized_ = false;
    CRITICAL_SECTION lock_;  // running_, stopRequested_, the glide's widget, kind and the saved priority

    int kind_ = 0;
    int typeId_ = 0;
    Widget* widget_ = nullptr;

    // User-interface thread only.
    int moves_ = 0;
    POINT down_ = {};
    DWORD downTick_ = 0;
    POINT latest_ = {};
    bool penDown_ = false;
    bool stoppedByTouch_ = false;
};
