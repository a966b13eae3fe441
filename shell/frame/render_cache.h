// RenderCache: the one off-screen 16-bit picture of the main window's client area. Painting draws
// the tab strip and the current widget into it for the paint rectangle only, waits for the
// display's vertical blank and copies that rectangle to the screen.
#pragma once

#include <windows.h>

#include "base/layout_records.h"

class RenderCache {
public:
    RenderCache() = default;
    RenderCache(const RenderCache&) = delete;
    RenderCache& operator=(const RenderCache&) = delete;
    ~RenderCache() { Release(); }

    // A non-positive size gives the screen width by 157.
    HRESULT OnResize(HWND window, int x, int y, int width, int height);
    HRESULT Create(int x, int y, int width, int height);
    // The memory DC with the picture selected, for the rectangle (null: the whole bounds); null
    // when there is no picture.
    HDC BeginDraw(const RECT* rect);
    // Copies the draw rectangle to the same place of the target.
    void EndDraw(HDC target);
    void Release();
    bool IsReady() const { return ready_; }
    void SetReady(bool ready) { ready_ = ready; }
    bool IsContentsValid() const { return !invalid_; }
    const CPosRect& GetBounds() const { return bounds_; }
    HBITMAP GetBitmap() const { return bitmap_; }

private:
    bool invalid_ = true;
    CPosRect bounds_;
    CPosRect drawRect_;
    bool ready_ = false;
    HDC memoryDc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previousBitmap_ = nullptr;
};

// The shell's cache.
RenderCache& GetRenderCache();

// The WM_PAINT path: draws and copies while the window is active, else copies the last picture.
void PaintWindow(HWND window, HDC paintDc, const RECT* paint);
void RepaintFromCache(HWND window);
void WaitVBlank(HDC dc);
// Invalidates the whole main window and updates it at once.
void RepaintFrameWindow();
