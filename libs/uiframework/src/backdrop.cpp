// The dimmed backdrops of the message box and the pickers.
#include "backdrop.h"

#include "qfwDraw.h"
#include "trace.h"

namespace qfw {

namespace {
// Renders a bitmap off screen, from a copy of the screen or a flat fill, and blends kDimColour
// over it. TurningBackdrop owns up to two such bitmaps and picks one by comparing the present
// orientation with the one at its construction. Update has to run before Current has a picture to
// give, and again after a turn.
constexpr COLORREF kDimColour = 0x323232;
constexpr int kDimAlpha = 26;
}  // namespace

int ScreenOrientation() {
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    return width < height ? 1 : width > height ? -1 : 0;
}

BackdropArea BackdropAreaOf(HWND dialog, bool wholeScreen) {
    if (wholeScreen) return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), 0};
    RECT client{}, window{};
    GetClientRect(dialog, &client);
    GetWindowRect(dialog, &window);
    return {client.right - client.left, client.bottom - client.top, window.top};
}

HBITMAP MakeBackdrop(HDC screen, const BackdropArea& area, bool snapshot, COLORREF fill, bool dim) {
    if (!screen || area.width <= 0 || area.height <= 0) return nullptr;
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, area.width, area.height);
    if (!memory || !bitmap) {
        if (memory) DeleteDC(memory);
        if (bitmap) DeleteObject(bitmap);
        return nullptr;
    }
    HGDIOBJ previous = SelectObject(memory, bitmap);
    if (snapshot) {
        BitBlt(memory, 0, 0, area.width, area.height, screen, 0, area.sourceTop, SRCCOPY);
    } else {
        CqDC(memory).FillSolidRect(0, 0, area.width, area.height, fill);
    }
    if (dim) BlendColorRect(memory, 0, 0, area.width, area.height, kDimColour, kDimAlpha);
    QFW_INFO(L"Create Bkg Buffer = %d, %d ", area.width, area.height);
    // The bitmap is selected out before the DC goes, so the caller gets a handle that it can
    // select elsewhere and must delete.
    SelectObject(memory, previous);
    DeleteDC(memory);
    return bitmap;
}

TurningBackdrop::TurningBackdrop()
    : startOrientation(ScreenOrientation()), currentOrientation(startOrientation) {}

TurningBackdrop::~TurningBackdrop() {
    if (start) DeleteObject(start);
    if (other) DeleteObject(other);
}

void TurningBackdrop::Update(HWND dialog, bool wholeScreen) {
    // Dropped before the DC is requested, so a failure there leaves null and not a stale picture.
    if (other) DeleteObject(other);
    other = nullptr;
    HDC screen = GetWindowDC(nullptr);
    if (!screen) return;
    currentOrientation = ScreenOrientation();
    const BackdropArea area = BackdropAreaOf(dialog, wholeScreen);
    if (currentOrientation == startOrientation) {
        // Taken once and then kept; if making it failed, start is still null and the next Update
        // in this orientation tries again.
        if (!start) start = MakeBackdrop(screen, area, true, 0, true);
    } else {
        other = MakeBackdrop(screen, area, false, RGB(255, 255, 255), true);
    }
    ReleaseDC(nullptr, screen);
}

}  // namespace qfw
