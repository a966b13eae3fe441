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

struct CqDialogData;

// A modal dialog from a dialog resource, or from the built-in empty template, with a shell menu
// bar and a screen mode.
class QFW_API CqDialog : public CqWnd {
public:
    CqDialog();
    CqDialog(HINSTANCE instance, UINT templateId, HWND parent);
    CqDialog(HINSTANCE instance, LPCWSTR templateName, HWND parent);
    ~CqDialog() override;
    QFW_NO_COPY(CqDialog);

    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual INT_PTR DoModal(HWND parent);
    virtual void EndDialog(int code);
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

    LRESULT OnInitDialog(WPARAM wParam, LPARAM lParam);
    LRESULT OnDestroy(WPARAM wParam, LPARAM lParam);
    LRESULT OnClose(WPARAM wParam, LPARAM lParam);
    LRESULT OnSize(WPARAM, LPARAM) { return 0; }
    LRESULT OnSettingChange(WPARAM, LPARAM) { return 0; }
    LRESULT OnActivate(WPARAM wParam, LPARAM lParam);
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam);

    // flags: bit 0 hides the input-panel button, bit 1 names a menu resource.
    void SetMenuBarData(int menuBarId, DWORD flags);
    bool CreateMenuBar();
    HWND GetMenuBar() const;
    void SetScreenMode(EM_SCREENMODE mode);
    EM_SCREENMODE GetScreenMode() const;

private:
    CqDialogData* m_dialog;
};
