// A window's own scroll bars (WS_VSCROLL, WS_HSCROLL): their range, page and position, and
// scrolling the client area. The handset keeps the values for the window's process and draws no
// bar.
#pragma once

#include "handset/base.h"
#include "handset/scroll_info.h"

#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2

#define SW_SCROLLCHILDREN 0x0001
#define SW_INVALIDATE 0x0002
#define SW_ERASE 0x0004

extern "C" {
// FALSE when the window has no such scroll bar.
BOOL GetScrollInfo(HWND hwnd, int nBar, LPSCROLLINFO lpsi);
// The new position, clamped to the range less the page; 0 when the window has no such bar.
int SetScrollInfo(HWND hwnd, int nBar, LPCSCROLLINFO lpsi, BOOL redraw);
int GetScrollPos(HWND hWnd, int nBar);
int SetScrollPos(HWND hWnd, int nBar, int nPos, BOOL bRedraw);
// Moves the client area's contents; what is uncovered is invalidated (and erased with SW_ERASE).
// The handset redraws the whole area: the window paints it all again.
int ScrollWindowEx(HWND hWnd, int dx, int dy, const RECT* prcScroll, const RECT* prcClip, HRGN hrgnUpdate,
                   LPRECT prcUpdate, UINT flags);
}
