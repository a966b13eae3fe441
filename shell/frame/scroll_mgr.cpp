/*
 * Runs a flick's glide on a worker thread that waits for a start or stop event. Start records the
 * widget and kind under the lock and wakes the worker; RunGlide then asks the widget for its
 * scroll record, lets the gesture tracker work out the next position and sends it to the window,
 * until one of these refuses or a stop is requested. Initialize must succeed before Start has a
 * worker to wake. The pen fields are used without the lock and serve the touch test in IsHeld.
 */
#include "frame/scroll_mgr.h"

#include <initializer_list>
#include <cstdlib>

#include "frame/dpi.h"
#include "frame/gesture_event.h"
#include "frame/thread_join.h"
#include "frame/widget.h"

CScrollMgr::CScrollMgr() {
    InitializeCriticalSection(&lock_);
}

CScrollMgr::~CScrollMgr() {
    Deinitialize();
    if (uiThread_ != nullptr) CloseHandle(uiThread_);
    DeleteCriticalSection(&lock_);
}

bool CScrollMgr::Initialize(HWND window) {
    if (window == nullptr || initialized_) return false;
    window_ = window;
    startEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    stopEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (startEvent_ != nullptr && stopEvent_ != nullptr)
        worker_ = CreateThread(nullptr, 0, WorkerThread, this, 0, nullptr);
    // Null too when an event could not be made, so this one test covers all three.
    if (worker_ == nullptr) {
        CloseAll();
        return false;
    }
    initialized_ = true;
    return true;
}

void CScrollMgr::CloseAll() {
    for (HANDLE* handle : {&worker_, &startEvent_, &stopEvent_}) {
        if (*handle != nullptr) CloseHandle(*handle);
        *handle = nullptr;
    }
}

void CScrollMgr::Deinitialize() {
    if (!initialized_) return;
    // Both signals are needed: the request ends a glide in progress, the event ends the worker's
    // wait for the next one.
    Stop();
    SetEvent(stopEvent_);
    JoinAnsweringSends(worker_, INFINITE);
    CloseAll();
    initialized_ = false;
}

bool CScrollMgr::Start(int typeId, Widget* widget, int kind) {
    EnterCriticalSection(&lock_);
    if (running_) {
        LeaveCriticalSection(&lock_);
        return true;
    }
    stopRequested_ = false;
    typeId_ = typeId;
    widget_ = widget;
    kind_ = kind;
    // GetCurrentThread gives a pseudo handle that means whichever thread uses it; the worker needs
    // a real one to restore this thread's priority.
    if (uiThread_ == nullptr || uiThreadId_ != GetCurrentThreadId()) {
        if (uiThread_ != nullptr) CloseHandle(uiThread_);
        uiThread_ = nullptr;
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &uiThread_, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
        uiThreadId_ = GetCurrentThreadId();
    }
    savedPriority_ = CeGetThreadPriority(GetCurrentThread());
    prioritySaved_ = true;
    LeaveCriticalSection(&lock_);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
    SetEvent(startEvent_);
    return true;
}

bool CScrollMgr::Stop() {
    EnterCriticalSection(&lock_);
    stopRequested_ = true;
    LeaveCriticalSection(&lock_);
    RestorePriority();
    return true;
}

void CScrollMgr::RestorePriority() {
    EnterCriticalSection(&lock_);
    if (prioritySaved_ && uiThread_ != nullptr) CeSetThreadPriority(uiThread_, savedPriority_);
    LeaveCriticalSection(&lock_);
}

bool CScrollMgr::IsRunning() {
    EnterCriticalSection(&lock_);
    bool running = running_;
    LeaveCriticalSection(&lock_);
    return running;
}

bool CScrollMgr::IsStopRequested() {
    EnterCriticalSection(&lock_);
    bool requested = stopRequested_;
    LeaveCriticalSection(&lock_);
    return requested;
}

void CScrollMgr::SetKind(int kind) {
    EnterCriticalSection(&lock_);
    kind_ = kind;
    LeaveCriticalSection(&lock_);
}

void CScrollMgr::OnPenDown(int x, int y, DWORD tick) {
    down_ = {x, y};
    downTick_ = tick;
    latest_ = {x, y};
    penDown_ = true;
}

void CScrollMgr::OnPenMove(int x, int y) {
    latest_ = {x, y};
}

bool CScrollMgr::IsHeld(int x, int y, DWORD tick) const {
    // The unsigned difference survives a wrap of the tick count: down at 0xFFFFFFF0 and now 0x60
    // gives 0x70, 112 ms, which passes the 100 ms test.
    return tick - downTick_ >= kHoldMs &&
           std::abs(x - down_.x) <= ScaleByDpi(kHoldDistance, GetHorizontalDpi()) &&
           std::abs(y - down_.y) <= ScaleByDpi(kHoldDistance, GetVerticalDpi());
}

void CScrollMgr::StopByTouch() {
    Stop();
    stoppedByTouch_ = true;
    GetGestureEvent()->ResetFlick();
}

void CScrollMgr::ClearStroke() {
    moves_ = 0;
    penDown_ = false;
    stoppedByTouch_ = false;
}

DWORD WINAPI CScrollMgr::WorkerThread(void* self) {
    auto* manager = static_cast<CScrollMgr*>(self);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
    // The stop event comes first because the lowest signalled index wins, so a stop beats a start
    // that is also pending.
    HANDLE events[2] = {manager->stopEvent_, manager->startEvent_};
    while (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) manager->RunGlide();
    return 0;
}

void CScrollMgr::RunGlide() {
    EnterCriticalSection(&lock_);
    running_ = true;
    LeaveCriticalSection(&lock_);
    for (;;) {
        SCROLLINFO info = {};
        info.cbSize = sizeof info;
        info.fMask = SIF_ALL;
        int typeId = 0;
        int kind = 0;
        EnterCriticalSection(&lock_);
        bool answered =
            !stopRequested_ && widget_ != nullptr && typeId_ != 0 && widget_->QueryScrollInfo(&info);
        typeId = typeId_;
        kind = kind_;
        LeaveCriticalSection(&lock_);
        if (!answered) break;
        int next = 0;
        if (!GetGestureEvent()->GetNextFlickPos(info.nPos, &next, info.nMin, info.nMax, kind)) break;
        // Sent with the lock free: the window's thread takes the same lock in Stop and
        // IsStopRequested, and would block there while the worker waits for its answer. An answer
        // of 0 ends the glide.
        if (!IsWindow(window_) || SendMessageW(window_, WM_VSCROLL, WPARAM(next), LPARAM(typeId)) == 0) break;
    }
    // Done before running_ is cleared: Start changes nothing while it is set, so a new glide
    // cannot raise the priority only to have it lowered here.
    RestorePriority();
    EnterCriticalSection(&lock_);
    running_ = false;
    LeaveCriticalSection(&lock_);
}
