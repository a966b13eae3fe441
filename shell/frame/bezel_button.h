// BezelButton and GrandBtn: the tappable controls every tab builds its buttons on. A BezelButton is
// a rectangle that runs an action when a press inside it is released inside it, on the
// user-interface thread or on a thread of its own; a GrandBtn adds two bezel pictures and a white
// focus frame. The slot order continues Control's and is binding for every subclass.
#pragma once

#include <windows.h>

#include <atomic>

#include "base/image.h"
#include "base/layout_records.h"
#include "frame/control.h"

// A button's action, called with the argument given to Initialize.
typedef void (*BezelAction)(void* argument);

class BezelButton : public Control {
public:
    enum Edge : int { kEdgeLeft = 1, kEdgeTop = 2, kEdgeRight = 4, kEdgeBottom = 8 };

    BezelButton();
    // Waits for an action thread that still runs, then closes its handle. A subclass whose Execute
    // reaches its own members calls WaitForAction in its destructor first.
    ~BezelButton() override;                                                   // 0
    bool Execute() override;                                                   // 5
    void Invalidate() override;                                                // 8: the rectangle grown by 4
    virtual void SetRect(int x, int y, int width, int height);                 // 10
    virtual HRESULT Initialize(int edges, BezelAction action, void* argument,  // 11
                               bool runInThread);
    virtual void Render(HDC dc);                       // 12
    virtual void DrawFocus(HDC dc, const RECT* rect);  // 13: nothing
    virtual bool OnLButtonDown(int x, int y);          // 14
    virtual void OnLButtonUp(int x, int y);            // 15
    virtual bool PrepareExecute();                     // 16: true

    // Render with a rectangle for DrawFocus.
    void Render(HDC dc, const RECT* focus);
    void DrawBezel(HDC dc);
    void DrawFocusBezel(HDC dc);
    void SetCallback(BezelAction action, void* argument);
    // Returns the flag held before.
    bool SetRunInThread(bool runInThread);
    // Blocks until an action thread of this button has ended.
    void WaitForAction();

    int GetX() const { return rect_.x; }
    int GetY() const { return rect_.y; }
    const CPosRect& GetRect() const { return rect_; }
    const CPosRect& GetEdgeRect(int index) const { return edgeRects_[index]; }
    bool IsEdgeOn(int index) const { return edges_[index]; }
    bool IsBusy() const { return busy_.load(); }
    // The point on the rectangle, edges included.
    bool Contains(int x, int y) const;

protected:
    CPosRect rect_;
    CPosRect lastRect_;
    CPosRect edgeRects_[4];  // left, top, right, bottom
    bool edges_[4] = {true, true, true, true};
    bool runInThread_ = false;
    HANDLE actionThread_ = nullptr;
    BezelAction action_ = nullptr;
    void* argument_ = nullptr;
    std::atomic<bool> busy_{false};  // from the release inside until the action has ended

private:
    static DWORD WINAPI ActionThread(void* button);
};

class GrandBtn : public BezelButton {
public:
    GrandBtn() = default;
    ~GrandBtn() override = default;  // the bezel pictures go with their images

    // The two bezel pictures named by GetBezelImageName, relative to \Windows\, through the image
    // cache (an empty name means no picture), then BezelButton::Initialize.
    HRESULT Initialize(int edges, BezelAction action, void* argument, bool runInThread) override;  // 11
    // A one-pixel white frame inside the rectangle (the button's own when null), corners left out.
    void DrawFocus(HDC dc, const RECT* rect) override;    // 13
    virtual const wchar_t* GetBezelImageName(int index);  // 17: "" for both

protected:
    Image bezel0_;
    Image bezel1_;
};

// Fills count bytes with zero, one at a time.
void ZeroBytes(void* buffer, size_t count);
