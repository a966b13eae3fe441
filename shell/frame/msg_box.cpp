/*
 * Shows a message box on a thread of its own and reports the answer through a callback on that
 * thread. Show fills a Run with copies of the texts and starts BoxThread; Close asks the box to
 * end, waits for the thread and, after a timeout, detaches it. Object and thread share the Run by
 * reference count. lock_ guards the object's pointer to it and the Run's own lock guards its
 * flags; where both are held, lock_ is taken first.
 */
#include "frame/msg_box.h"

#include <new>

#include "frame/thread_join.h"

// One box thread's share: it outlives the object when the thread does.
struct CMsgBox::Run {
    CRITICAL_SECTION lock;
    LONG references = 2;  // the object's and the thread's
    DWORD threadId = 0;
    CStr title;
    CStr text;
    UINT style = 0;
    MsgBoxCallback callback = nullptr;
    void* argument = nullptr;
    bool showing = true;
    bool detached = false;     // the object let go: no callback any more
    bool callingBack = false;  // the callback is running now

    Run() { InitializeCriticalSection(&lock); }
    ~Run() { DeleteCriticalSection(&lock); }
};

namespace {

CMsgBox::ShowFunction g_show = nullptr;

struct WindowSearch {
    DWORD threadId;
    const wchar_t* title;
    HWND found;
};

// Matches by thread as well as title, so another program's box with the same title is left alone.
// FALSE ends the enumeration.
BOOL CALLBACK FindBoxWindow(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<WindowSearch*>(parameter);
    if (GetWindowThreadProcessId(window, nullptr) != search->threadId) return TRUE;
    wchar_t title[256] = {};
    GetWindowTextW(window, title, 256);
    if (wcscmp(title, search->title != nullptr ? search->title : L"") != 0) return TRUE;
    search->found = window;
    return FALSE;
}

}  // namespace

void CMsgBox::SetShowFunction(ShowFunction show) {
    g_show = show;
}

CMsgBox::~CMsgBox() {
    Deinitialize();
}

// May be called again: only the owner changes then, since the lock is created once.
int CMsgBox::Initialize(void* owner) {
    owner_ = owner;
    if (!initialized_) InitializeCriticalSection(&lock_);
    initialized_ = true;
    return 0;
}

void CMsgBox::Deinitialize() {
    if (!initialized_) return;
    if (IsShowing()) {
        Close();
    } else if (thread_ != nullptr) {
        JoinAnsweringSends(thread_, INFINITE);  // it has delivered its answer and only returns
        CloseHandle(thread_);
        thread_ = nullptr;
    }
    if (run_ != nullptr) Release(run_);
    run_ = nullptr;
    DeleteCriticalSection(&lock_);
    initialized_ = false;
}

// Call it outside the Run's own lock, because the last release deletes that lock with the Run.
void CMsgBox::Release(Run* run) {
    if (InterlockedDecrement(&run->references) == 0) delete run;
}

bool CMsgBox::IsShowing() {
    if (!initialized_) return false;
    EnterCriticalSection(&lock_);
    bool showing = false;
    if (run_ != nullptr) {
        EnterCriticalSection(&run_->lock);
        showing = run_->showing;
        LeaveCriticalSection(&run_->lock);
    }
    LeaveCriticalSection(&lock_);
    return showing;
}

bool CMsgBox::Show(const wchar_t* title, const wchar_t* text, UINT style, MsgBoxCallback callback,
                   void* argument) {
    if (!initialized_) return false;
    if (IsShowing()) {
        Close();
    } else if (thread_ != nullptr) {
        JoinAnsweringSends(thread_, INFINITE);
        CloseHandle(thread_);
        thread_ = nullptr;
    }
    title_.Assign(title);
    text_.Assign(text);
    style_ = style;
    callback_ = callback;
    argument_ = argument;

    Run* run = new (std::nothrow) Run;
    if (run == nullptr) return false;
    run->title.Assign(title_);
    run->text.Assign(text_);
    run->style = style;
    run->callback = callback;
    run->argument = argument;
    // Suspended, so that run_, thread_ and the thread id are in place before the box can appear or
    // finish.
    HANDLE thread = CreateThread(nullptr, 0, BoxThread, run, CREATE_SUSPENDED, &run->threadId);
    if (thread == nullptr) {
        // No thread exists to drop the second reference, so the Run is deleted directly.
        delete run;
        return false;
    }
    SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL);
    EnterCriticalSection(&lock_);
    // A box that ended by itself leaves its Run here; Close would have cleared it.
    if (run_ != nullptr) Release(run_);
    run_ = run;  // showing from now on, so that a Close right after Show finds the box
    thread_ = thread;
    LeaveCriticalSection(&lock_);
    ResumeThread(thread);
    return true;
}

void CMsgBox::Close() {
    if (!IsShowing()) return;
    WindowSearch search = {run_->threadId, run_->title.GetBuffer(), nullptr};
    EnumWindows(FindBoxWindow, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) PostMessageW(search.found, WM_CLOSE, 0, 0);
    if (thread_ != nullptr) {
        if (JoinAnsweringSends(thread_, kCloseWaitMs) != WAIT_OBJECT_0) {
            // One lock settles the outcome: either BoxThread sees detached and skips the callback,
            // or callingBack is seen here and the thread is awaited. So no callback of this box
            // starts after Close returns.
            EnterCriticalSection(&run_->lock);
            run_->detached = true;
            bool callingBack = run_->callingBack;
            LeaveCriticalSection(&run_->lock);
            // A callback under way is let finish: it may reach the owner.
            if (callingBack) JoinAnsweringSends(thread_, INFINITE);
        }
        CloseHandle(thread_);
        thread_ = nullptr;
    }
    EnterCriticalSection(&lock_);
    EnterCriticalSection(&run_->lock);
    run_->showing = false;
    LeaveCriticalSection(&run_->lock);
    Release(run_);
    run_ = nullptr;
    LeaveCriticalSection(&lock_);
}

DWORD WINAPI CMsgBox::BoxThread(void* parameter) {
    auto* run = static_cast<Run*>(parameter);
    ShowFunction show = g_show != nullptr ? g_show : MessageBoxW;
    int result = show(nullptr, run->text.GetBuffer(), run->title.GetBuffer(), run->style);
    EnterCriticalSection(&run->lock);
    const bool callBack = !run->detached && run->callback != nullptr;
    run->callingBack = callBack;
    LeaveCriticalSection(&run->lock);
    // The lock is free during the callback, so IsShowing can still be asked, and showing stays
    // true until the callback has returned.
    if (callBack) run->callback(result, run->argument);
    EnterCriticalSection(&run->lock);
    run->callingBack = false;
    run->showing = false;
    LeaveCriticalSection(&run->lock);
    Release(run);
    return 0;
}
