// RevInfo.dll: a program's About box (name, platform, version and build, description, logo and
// rights notice) in the user's interface language. What the caller leaves empty comes from the
// calling program's own version resource.
#pragma once

#include <windows.h>

struct IQorRevInfo2 {
    virtual void SetOption(int option) = 0;
    virtual void SetAppName(LPCWSTR name) = 0;
    virtual void SetVersionText(LPCWSTR text) = 0;
    virtual void SetVersion(int major, int minor) = 0;
    virtual void SetBuildText(LPCWSTR text) = 0;
    virtual void SetNoticeYears(int first, int last) = 0;
    // 2 for Done, OK or Cancel, 1 for the Back key.
    virtual INT_PTR DoModal(HWND parent) = 0;
    // Lays out and draws the box into the caller's window (dc NULL: painting begins on the window).
    virtual void Paint(HWND window, HDC dc) = 0;
    virtual void SetDescription(LPCWSTR text) = 0;
    virtual int Reserved() = 0;

protected:
    ~IQorRevInfo2() = default;
};

extern "C" {
IQorRevInfo2* GetIQorRevInfo2();
void ReleaseIQorRevInfo2(IQorRevInfo2* revInfo);
}

typedef IQorRevInfo2* (*PFN_GetIQorRevInfo2)();
typedef void (*PFN_ReleaseIQorRevInfo2)(IQorRevInfo2*);
