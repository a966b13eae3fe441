// qorFrame windows: every framework window is an object behind one window procedure, qorWndProc,
// found from the window's user data; CqWnd is the plain window.
#pragma once

#include "qfwBase.h"

struct CqWndData;

extern "C" QFW_API LRESULT CALLBACK qorWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

class CqWnd;

// The object behind a framework window.
QFW_API CqWnd* CqWndFromHandle(HWND window);

class QFW_API CqWnd {
public:
    CqWnd();
    virtual ~CqWnd();
    QFW_NO_COPY(CqWnd);

    // A missing or empty class name is "qorWindow", registered on first use.
    virtual BOOL Create(LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect, CqWnd* parent,
                        int id, HINSTANCE instance);
    // Nonzero: the message was handled (the window procedure then answers 1).
    virtual LRESULT WndProc(UINT, WPARAM, LPARAM) { return 0; }

    static ATOM RegisterWndClass(HINSTANCE instance, LPCWSTR className);
    HWND GetSafeHwnd() const;
    HINSTANCE GetInstance() const;
    void SetInstance(HINSTANCE instance);

private:
    friend LRESULT CALLBACK qorWndProc(HWND, UINT, WPARAM, LPARAM);
    CqWndData* m_wnd;
};

// How much of task bar, start icon and menu bar a dialog or frame leaves visible.
enum EM_SCREENMODE : int {
    SCREENMODE_OK = 0,         // task bar and start icon, OK button, menu bar
    SCREENMODE_CANCEL = 1,     // the same with a cancel (x) button
    SCREENMODE_NODONE = 2,     // no done button
    SCREENMODE_FULL = 3,       // the whole screen, above a menu bar
    SCREENMODE_FULLNOBAR = 4,  // the whole screen, no menu bar
};
