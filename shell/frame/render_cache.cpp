/*
 * Keeps one off-screen 16-bit picture of the client area and brings it to the screen. Create makes
 * the bitmap, BeginDraw selects it and remembers the rectangle, and EndDraw copies that rectangle
 * to a target and marks the contents valid. PaintWindow runs this sequence around the frame's
 * drawing, while RepaintFromCache copies the stored picture without drawing. BeginDraw and EndDraw
 * belong in pairs, since the draw rectangle and the replaced bitmap are held in the object between
 * them.
 */
#include "frame/render_cache.h"

#include "base/drawing.h"
#include "base/trace.h"
#include "frame/frame_control.h"
#include "frame/main_window.h"

namespace {

constexpr int kEmptyClientHeight = 157;
constexpr int kVBlankEscape = 100073;
constexpr int kPollsPerPhase = 101;

enum class VBlankSupport { Unknown, Supported, Unsupported };
VBlankSupport g_vblank = VBlankSupport::Unknown;
bool g_firstFrameShown = false;

// 1 in the blank, 0 outside it, negative when the driver fails.
int InVBlank(HDC dc) {
    DWORD inBlank = 0;
    // inBlank is preset to 0, so an escape that answers 0 without filling it reads as outside the
    // blank.
    int answer = ExtEscape(dc, kVBlankEscape, 0, nullptr, sizeof(inBlank), reinterpret_cast<LPSTR>(&inBlank));
    if (answer < 0) return -1;
    return inBlank != 0 ? 1 : 0;
}

}  // namespace

RenderCache& GetRenderCache() {
    static RenderCache cache;
    return cache;
}

HRESULT RenderCache::OnResize(HWND window, int x, int y, int width, int height) {
    if (width <= 0 || height <= 0) {
        width = GetSystemMetrics(SM_CXSCREEN);
        height = kEmptyClientHeight;
    }
    DebugTrace(L"RenderCache::OnResize(%d)(%d,%d)", int(UINT_PTR(window)), width, height);
    return Create(x, y, width, height);
}

HRESULT RenderCache::Create(int x, int y, int width, int height) {
    invalid_ = true;
    bounds_.x = x;
    bounds_.y = y;
    // The same size keeps the bitmap and only moves the origin; the contents still count as
    // invalid, so RepaintFromCache copies nothing until the next EndDraw.
    if (bitmap_ != nullptr && width == bounds_.width && height == bounds_.height) return S_OK;
    Release();
    HWND window = FrameControl::Current() != nullptr ? FrameControl::Current()->GetWindow() : nullptr;
    HDC windowDc = GetDC(window);
    if (windowDc == nullptr) return E_FAIL;
    memoryDc_ = CreateCompatibleDC(windowDc);
    if (memoryDc_ != nullptr) bitmap_ = CreateRGBDIB(memoryDc_, width, height, nullptr, 0, 16);
    ReleaseDC(window, windowDc);
    if (memoryDc_ == nullptr || bitmap_ == nullptr) {
        Release();
        return E_FAIL;
    }
    // Stored only on success: after a failure the size stays 0 by 0 from Release.
    bounds_.width = width;
    bounds_.height = height;
    return S_OK;
}

HDC RenderCache::BeginDraw(const RECT* rect) {
    if (rect != nullptr) {
        drawRect_.SetFromRECT(*rect);
    } else {
        drawRect_ = bounds_;
    }
    if (memoryDc_ == nullptr || bitmap_ == nullptr) return nullptr;
    previousBitmap_ = SelectObject(memoryDc_, bitmap_);
    return memoryDc_;
}

void RenderCache::EndDraw(HDC target) {
    if (target == nullptr || memoryDc_ == nullptr) return;
    BitBlt(target, drawRect_.x, drawRect_.y, drawRect_.width, drawRect_.height, memoryDc_, drawRect_.x,
           drawRect_.y, SRCCOPY);
    invalid_ = false;
    if (previousBitmap_ != nullptr) SelectObject(memoryDc_, previousBitmap_);
}

void RenderCache::Release() {
    if (memoryDc_ != nullptr) {
        // GDI does not delete a bitmap that is selected into a DC, so the old one goes back first.
        if (previousBitmap_ != nullptr) SelectObject(memoryDc_, previousBitmap_);
        DeleteDC(memoryDc_);
    }
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
    memoryDc_ = nullptr;
    bitmap_ = nullptr;
    previousBitmap_ = nullptr;
    bounds_.width = 0;
    bounds_.height = 0;
}

// Aims for the start of a blank, so that the copy has the whole of it ahead; a call made inside a
// blank sits out the rest first. Each phase sleeps at most 101 times, 202 in all, then the wait is
// given up and the caller copies anyway.
void WaitVBlank(HDC dc) {
    // Asked once per process; the answer is kept for later calls.
    if (g_vblank == VBlankSupport::Unknown) {
        DWORD code = kVBlankEscape;
        bool supported =
            ExtEscape(dc, QUERYESCSUPPORT, sizeof(code), reinterpret_cast<LPCSTR>(&code), 0, nullptr) > 0;
        g_vblank = supported ? VBlankSupport::Supported : VBlankSupport::Unsupported;
        DebugTrace(supported ? L"QorHome QComm_WaitVBlank support" : L"QorHome QComm_WaitVBlank not support");
    }
    if (g_vblank != VBlankSupport::Supported) return;
    int state = InVBlank(dc);
    if (state < 0) return;
    // Out of the blank we are in, then up to the start of the next one.
    for (int polls = 0; state == 1; ++polls) {
        if (polls == kPollsPerPhase) return;
        Sleep(1);
        state = InVBlank(dc);
        if (state < 0) return;
    }
    for (int polls = 0; state == 0; ++polls) {
        if (polls == kPollsPerPhase) return;
        Sleep(1);
        state = InVBlank(dc);
        if (state < 0) return;
    }
}

void PaintWindow(HWND window, HDC paintDc, const RECT* paint) {
    if (paint == nullptr || paint->right <= paint->left || paint->bottom <= paint->top) return;
    if (!IsShellActive()) {
        SetRepaintPending(true);
        RepaintFromCache(window);
        return;
    }
    RenderCache& cache = GetRenderCache();
    HDC memory = cache.BeginDraw(paint);
    if (FrameControl* frame = FrameControl::Current(); frame != nullptr && memory != nullptr) {
        frame->Render(memory, paint);
    }
    // The wait comes after the drawing, so only the copy has to fit into the blank.
    WaitVBlank(paintDc);
    cache.EndDraw(paintDc);
    if (!g_firstFrameShown && memory != nullptr && FrameControl::Current() != nullptr &&
        FrameControl::Current()->IsInitialized()) {
        g_firstFrameShown = true;
        DebugTrace(L"QorHome first frame");
    }
}

void RepaintFromCache(HWND window) {
    RenderCache& cache = GetRenderCache();
    if (!cache.IsReady() || !cache.IsContentsValid()) return;
    HDC dc = GetDC(window);
    if (dc == nullptr) return;
    cache.BeginDraw(nullptr);
    cache.EndDraw(dc);
    ReleaseDC(window, dc);
}

void RepaintFrameWindow() {
    HWND window = GetShellMainWindow();
    if (window == nullptr) return;
    InvalidateRect(window, nullptr, FALSE);
    // UpdateWindow sends WM_PAINT straight to the window procedure, so painting does not wait for
    // the message queue to run empty.
    UpdateWindow(window);
}
