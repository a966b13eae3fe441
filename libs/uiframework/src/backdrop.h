// The dimmed picture behind the framework's message box and pickers: a snapshot of the screen taken
// when the dialog comes up, or a flat backdrop once the display has turned away from that orientation.
#pragma once

#include <windows.h>

namespace qfw {

// 1 portrait (narrower than high), -1 landscape, 0 square.
int ScreenOrientation();

// The screen area a dialog's backdrop covers: the whole screen over a full-screen parent (screen
// mode 4), else the dialog's client area, read from the screen at its window's top.
struct BackdropArea {
    int width = 0;
    int height = 0;
    int sourceTop = 0;
};
BackdropArea BackdropAreaOf(HWND dialog, bool wholeScreen);

// A bitmap compatible with the screen of the area's size. snapshot: the screen's pixels, else
// filled with `fill`; then dimmed with `dim` (0x323232 at alpha 26 of 32) unless dim is false.
HBITMAP MakeBackdrop(HDC screen, const BackdropArea& area, bool snapshot, COLORREF fill, bool dim);

// The snapshot of the start orientation, kept for the dialog's life, and the flat dimmed white of
// any other orientation, made anew on each turn.
class TurningBackdrop {
public:
    TurningBackdrop();
    ~TurningBackdrop();
    TurningBackdrop(const TurningBackdrop&) = delete;
    TurningBackdrop& operator=(const TurningBackdrop&) = delete;

    void Update(HWND dialog, bool wholeScreen);
    // The backdrop of the current orientation (may be null when the screen had no DC).
    HBITMAP Current() const { return currentOrientation == startOrientation ? start : other; }

    HBITMAP start = nullptr;
    HBITMAP other = nullptr;
    int startOrientation;
    int currentOrientation;
};

}  // namespace qfw
