// The caret of a thread's focus window and where the pointer is. A thread has at most one caret;
// the window system draws it, inverted, over what its window paints, and lets it blink at the
// handset's blink time (a time of 0 keeps it steady, as test handsets have it).
#pragma once

#include "handset/base.h"

extern "C" {
// A caret of width x height pixels for the window (NULL bitmap: solid; 0 for width or height:
// the border width). It starts hidden at (0, 0); the thread's previous caret is destroyed.
BOOL CreateCaret(HWND hWnd, HBITMAP hBitmap, int nWidth, int nHeight);
BOOL DestroyCaret(void);
// Each HideCaret needs a ShowCaret before the caret shows again.
BOOL ShowCaret(HWND hWnd);
BOOL HideCaret(HWND hWnd);
BOOL SetCaretPos(int X, int Y);
// In the caret window's client coordinates.
BOOL GetCaretPos(LPPOINT lpPoint);
UINT GetCaretBlinkTime(void);
BOOL SetCaretBlinkTime(UINT uMSeconds);

// Where the touch screen was last touched, in screen coordinates.
BOOL GetCursorPos(LPPOINT lpPoint);
}
