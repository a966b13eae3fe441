// CMsgBox: a platform message box on a thread of its own, so that the user-interface thread goes
// on while the box waits for the user. The answer goes to a callback on the box thread; the owner
// can close a box that is still showing. One box at a time per object.
#pragma once

#include <windows.h>

#include "base/cstr.h"

// Called on the box thread with MessageBoxW's result and the argument given to Show.
typedef void (*MsgBoxCallback)(int result, void* argument);

class CMsgBox {
public:
    // How long Close waits for the box thread.
    static constexpr DWORD kCloseWaitMs = 6000;

    CMsgBox() = default;
    // Deinitializes first when the owner has not.
    virtual ~CMsgBox();
    CMsgBox(const CMsgBox&) = delete;
    CMsgBox& operator=(const CMsgBox&) = delete;

    int Initialize(void* owner);
    // Closes a box that is still showing; afterwards no callback of this object runs.
    void Deinitialize();
    // Closes a box still showing, then shows this one; false when the thread cannot be made.
    bool Show(const wchar_t* title, const wchar_t* text, UINT style, MsgBoxCallback callback, void* argument);
    // Closes the box's own window (WM_CLOSE, posted) and waits up to kCloseWaitMs for its thread.
    // A thread that is still running afterwards delivers no answer: the owner may be gone by then.
    void Close();
    bool IsShowing();

    // What shows the box on the box thread: MessageBoxW unless a test puts its own in place
    // (nullptr restores MessageBoxW).
    typedef int (*ShowFunction)(HWND owner, LPCWSTR text, LPCWSTR title, UINT style);
    static void SetShowFunction(ShowFunction show);

private:
    struct Run;
    static DWORD WINAPI BoxThread(void* run);
    static void Release(Run* run);

    HANDLE thread_ = nullptr;
    void* owner_ = nullptr;
    MsgBoxCallback callback_ = nullptr;
    void* argument_ = nullptr;
    CStr title_;
    CStr text_;
    UINT style_ = 0;
    Run* run_ = nullptr;  // what the current box thread shares with this object
    bool initialized_ = false;
    CRITICAL_SECTION lock_;
};
